/*
 * Ends a session in a fixed order: the ending is recorded, the caller is thanked, the drop file is
 * written back, a pending error is logged and the port is closed. CloseDoor runs these steps on
 * the shared doorSession and leaves by throwing DoorExit. The farewell goes out while the port is
 * still open.
 */
#include "door/exit.h"

#include <algorithm>
#include <string>

#include "door/display.h"
#include "door/door_exit.h"
#include "door/drop_file_select.h"
#include "door/error_screen.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "dropfiles/formats.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "serial/serial_line.h"

namespace {

// (80 - length) div 2 blanks, measured on the upper-case wording cut to 78 characters.
std::string FarewellPad(const std::string& measure) {
  // The cut to 78 keeps the unsigned subtraction from wrapping: 20 characters give 30 blanks, and
  // 100 count as 78 and give 1.
  const size_t length = std::min<size_t>(measure.size(), 78);
  return std::string((80 - length) / 2, ' ');
}

void FarewellMessages() {
  DoorSession& s = doorSession;
  const bool ansi = s.terminal.ansiMode == -1;
  NewLines(1);
  const std::string thanks = "Thank you for using ^" + s.board.doorName + "^";
  if (ansi) {
    Show(thanks, {.fg = 14, .newline = true, .center = true, .codes = true});
  } else {
    // The measured wording leaves out the ^ marks, so they do not shift the centring.
    Show(FarewellPad("Thank YOU FOR USING " + s.board.doorName) + thanks,
         {.fg = 14, .newline = true, .codes = true});
  }
  NewLines(1);
  const std::string board = Trim(s.board.bbsName);
  const std::string reload = "Please wait while |" + board + "| reloads.";
  if (ansi) {
    Show(reload, {.fg = 11, .center = true, .codes = true});
  } else {
    Show(FarewellPad("PLEASE WAIT WHILE " + board + " RELOADS.") + reload,
         {.fg = 11, .codes = true});
  }
  Show(" ", {.fg = 15, .newline = true});
}

// A kind without a format shows the notice and returns, so CloseDoor still logs and closes the
// port.
void WriteBack() {
  const DropFileFormat* format = FormatOf(doorSession.dropFile.kind);
  if (format == nullptr) {
    ShowErrorBanner();
    Console().PutText(20, 20, "Error writing System File!!", 0x0F);
    PauseSeconds(4);
    return;
  }
  if (!format->WrittenBack()) return;  // GTUSER.BBS and DOOR32.SYS are read only
  try {
    WriteBackDropFile();
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  }
}

}  // namespace

void CloseDoor(std::string_view choice, EndReason reason) {
  DoorSession& s = doorSession;
  // The first ending recorded wins, so a later close cannot overwrite the cause.
  if (!s.sessionLog.end) s.sessionLog.end = reason;
  if (s.startUp.commandLineLocal) {
    LocalConsole& console = Console();
    console.SetCursor(s.cursor.row, s.cursor.col);
    console.Write("\r\nReturning you to DOS\r\n");
  } else {
    if (choice.size() == 1 && (choice[0] == 'Y' || choice[0] == 'y')) FarewellMessages();
    WriteBack();
  }
  if (s.error.number != 0) {
    LogRecordedError(s.error.location, s.error.number);
    // Cleared once logged, so the same error is not logged twice.
    s.error.number = 0;
  }
  if (s.terminal.localMode == 0 && s.port.open) {
    // The signal is disarmed before the port closes, not after.
    ArmCarrierSignal(false);
    Line().ClosePort();
    s.port.open = false;
  }
  throw DoorExit{0};
}
