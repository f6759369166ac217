#include "door/report_error.h"

#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

#include "door/door_exit.h"
#include "door/error_screen.h"
#include "door/error_texts.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/clock.h"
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

std::string InLineEntry(int16_t location, int16_t errorNumber) {
  return "Lintel: ERROR # " + LogNumber(errorNumber) + " in Line" + LogNumber(location) +
         WhenText();
}

}  // namespace

void ReportError(int16_t location, int16_t errorNumber, std::string_view cause,
                 std::string_view notice) {
  DoorSession& s = doorSession;
  s.sessionLog.end = EndReason::Error;
  if (location >= 10 && location <= 70 && location % 10 == 0) {
    s.terminal.localMode = 1;
    s.terminal.localDisplay = -1;
  }
  // Kept for whoever looks after the end (tests; a log reader).
  s.error.location = location;
  s.error.number = errorNumber;

  ShowErrorBanner();
  LocalConsole& console = Console();
  if (!notice.empty()) console.PutText(19, 20, notice, 0x0C);
  console.PutText(20, 20, ErrorText(errorNumber), 0x8C);  // blinking bright red on black
  console.PutText(console.CursorRow(), console.CursorCol(), "  Aborting.......", 0x0F);
  console.Write("\r\n");
  // A hang-up ends the notice early, nothing more: an error's ending writes no drop file back.
  PauseOrLocalKey(2);

  const std::string entry = InLineEntry(location, errorNumber);
  // The board logs the door's standard error: the failure shows there in words as well as in
  // its code.
  const std::string words = !cause.empty() ? std::string(cause)
                                           : "error " + PlainNumber(errorNumber) + " (" +
                                                 ErrorText(errorNumber) + ") at location " +
                                                 PlainNumber(location);
  std::fprintf(stderr, "tanglemat: %s\n", words.c_str());
  if (s.error.keepOutOfFolder || AppendErrorLog(entry)) std::fprintf(stderr, "%s\n", entry.c_str());
  throw DoorExit{kErrorExitCode};
}

void LogError(int16_t location, int16_t errorNumber) {
  const std::string entry = InLineEntry(location, errorNumber);
  std::fprintf(stderr, "%s\n", entry.c_str());
  AppendErrorLog(entry);
}

void LogWarning(std::string_view text) {
  std::fprintf(stderr, "tanglemat: warning: %.*s\n", static_cast<int>(text.size()), text.data());
  AppendErrorLog("Lintel: WARNING " + std::string(text) + WhenText());
}

void LogRecordedError(int16_t location, int16_t errorNumber) {
  AppendErrorLog("Lintel: ERROR # " + LogNumber(errorNumber) + " AT LINE " + LogNumber(location) +
                 WhenText());
}

int RunLoggingFileFaults(std::ostream& err, const std::function<int()>& body) {
  SystemClock clock;
  if (Services().clock == nullptr) Services().clock = &clock;
  int code = 1;
  try {
    code = body();
  } catch (const FileFault& fault) {
    err << "tanglemat: " << fault.what() << '\n';
    LogError(fault.location, fault.errorNumber);
    code = 1;
  }
  if (Services().clock == &clock) Services().clock = nullptr;
  return code;
}
