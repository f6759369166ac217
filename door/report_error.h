#pragma once
// The kit's one error path and the LINTEL.ERR log.
#include <cstdint>

// The error stop: "ERROR!" and the error's text on the sysop's screen only, a 2-second notice
// (a key or a hang-up ends it early), the " in Line" entry in LINTEL.ERR and on standard error,
// then the door ends with kErrorExitCode. No drop file is written back.
[[noreturn]] void ReportError(int16_t location, int16_t errorNumber);
// ReportError's log entry (and the same on standard error) for a fault the door lives with.
void LogError(int16_t location, int16_t errorNumber);
// CloseDoor's entry for an error recorded earlier: the " AT LINE " form.
void LogRecordedError(int16_t location, int16_t errorNumber);
