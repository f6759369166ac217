#pragma once
// The kit's one error path and the LINTEL.ERR log.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>

// The error stop: "ERROR!" and the error's text on the sysop's screen only, a 2-second notice
// (a key or a hang-up ends it early), the " in Line" entry in LINTEL.ERR, on standard error a
// line naming the file and the cause in words (cause; without one, the error's number, text and
// location) and the entry again, then the door ends with kErrorExitCode, its session logged as
// an error. No drop file is written back. A notice, when given, stands on the error screen's row
// 19 above the error's text (in light red), shown for the same 2 seconds.
[[noreturn]] void ReportError(int16_t location, int16_t errorNumber, std::string_view cause = {},
                              std::string_view notice = {});
// ReportError's log entry (and the same on standard error) for a fault the door lives with.
void LogError(int16_t location, int16_t errorNumber);
// A fault in what the board gave that the door plays on with: "Lintel: WARNING text ON ... AT
// ..." in LINTEL.ERR, and "tanglemat: warning: text" on standard error.
void LogWarning(std::string_view text);
// CloseDoor's entry for an error recorded earlier: the " AT LINE " form.
void LogRecordedError(int16_t location, int16_t errorNumber);
// A sysop's command, outside any session: body run with a clock for LINTEL.ERR's time stamps
// (the system's, when none is installed); a file fault it throws is said on err
// ("tanglemat: ...") and logged, and gives the exit code 1.
int RunLoggingFileFaults(std::ostream& err, const std::function<int()>& body);
