#include "door/exit.h"

#include <cstdio>
#include <exception>
#include <string>

#include "door/display.h"
#include "door/drop_file_select.h"
#include "door/error_screen.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// Log numbers: a leading blank (or the minus sign) and one trailing blank.
std::string LogNumber(int16_t n) {
  return NumberText(n) + " ";
}

// One line of LINTEL.ERR. If the log cannot be written the door still ends as it would; the
// sysop gets the reason and the line on standard error. False then.
bool AppendErrorLog(const std::string& entry) {
  try {
    AppendToFile(ResolvePath("LINTEL.ERR"), entry + "\r\n");
    return true;
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "Lintel: cannot write LINTEL.ERR (%s): %s\n", fault.what(), entry.c_str());
    return false;
  }
}

std::string WhenText() {
  Clock& clock = TheClock();
  return " ON " + DateText(clock) + " AT " + TimeText(clock);
}

// (80 - length) div 2 blanks, measured on the upper-case wording cut to 78 characters.
std::string FarewellPad(const std::string& measure) {
  const size_t length = std::min<size_t>(measure.size(), 78);
  return std::string((80 - length) / 2, ' ');
}

void FarewellMessages() {
  DoorSession& s = doorSession;
  const bool ansi = s.ansiMode == -1;
  NewLines(1);
  const std::string thanks = "Thank you for using ^" + s.doorName + "^";
  if (ansi) {
    DisplayText(thanks, 14, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  } else {
    DisplayText(FarewellPad("Thank YOU FOR USING " + s.doorName) + thanks, 14, 0, 0, 0, 0, 0, 1, 0,
                0, 1);
  }
  NewLines(1);
  const std::string board = Trim(s.bbsName);
  const std::string reload = "Please wait while |" + board + "| reloads.";
  if (ansi) {
    DisplayText(reload, 11, 0, 0, 0, 0, 0, 0, 1, 0, 1);
  } else {
    DisplayText(FarewellPad("PLEASE WAIT WHILE " + board + " RELOADS.") + reload, 11, 0, 0, 0, 0, 0,
                0, 0, 0, 1);
  }
  DisplayText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0, 0);
}

void WriteBack() {
  switch (dropFileKind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 10:
      try {
        WriteBackDropFile();
      } catch (const FileFault& fault) {
        ReportError(fault.location, fault.errorNumber);
      }
      return;
    case 9:   // GTUSER.BBS has no writer
    case 11:  // DOOR32.SYS is not written back
      return;
    default: {
      ShowErrorBanner();
      Console().PutText(20, 20, "Error writing System File!!", 0x0F);
      PauseSeconds(4);
    }
  }
}

}  // namespace

void CloseDoor(std::string_view choice) {
  DoorSession& s = doorSession;
  if (s.commandLineLocal) {
    LocalConsole& console = Console();
    console.SetCursor(s.cursorRow, s.cursorCol);
    console.Write("\r\nReturning you to DOS\r\n");
  } else {
    if (choice.size() == 1 && (choice[0] == 'Y' || choice[0] == 'y')) FarewellMessages();
    WriteBack();
  }
  if (s.lastErrorNumber != 0) {
    AppendErrorLog("Lintel: ERROR # " + LogNumber(s.lastErrorNumber) + " AT LINE " +
                   LogNumber(s.lastErrorLocation) + WhenText());
    s.lastErrorNumber = 0;
  }
  if (s.localMode == 0 && s.portOpen) {
    ArmCarrierSignal(false);
    Line().ClosePort();
    s.portOpen = false;
  }
  throw DoorExit{0};
}

void ReportError(int16_t location, int16_t errorNumber) {
  DoorSession& s = doorSession;
  if (location >= 10 && location <= 70 && location % 10 == 0) {
    s.localMode = 1;
    s.localDisplay = -1;
  }
  // Kept for whoever looks after the end (tests; a log reader).
  s.lastErrorLocation = location;
  s.lastErrorNumber = errorNumber;

  ShowErrorBanner();
  LocalConsole& console = Console();
  console.PutText(20, 20, ErrorText(errorNumber), 0x8C);  // blinking bright red on black
  console.PutText(console.CursorRow(), console.CursorCol(), "  Aborting.......", 0x0F);
  console.Write("\r\n");
  // A hang-up ends the notice early, nothing more: an error's ending writes no drop file back.
  PauseOrLocalKey(2);

  const std::string entry =
      "Lintel: ERROR # " + LogNumber(errorNumber) + " in Line" + LogNumber(location) + WhenText();
  // The board logs the door's standard error: the failure shows there as well as in its code.
  if (AppendErrorLog(entry)) std::fprintf(stderr, "%s\n", entry.c_str());
  throw DoorExit{kErrorExitCode};
}

void LogError(int16_t location, int16_t errorNumber) {
  const std::string entry =
      "Lintel: ERROR # " + LogNumber(errorNumber) + " in Line" + LogNumber(location) + WhenText();
  std::fprintf(stderr, "%s\n", entry.c_str());
  AppendErrorLog(entry);
}
