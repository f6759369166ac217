#pragma once
// tanglemat.log in the game folder: one line per caller's session, written when the door ends.
#include <string>

#include "door/end_reason.h"
#include "platform/clock.h"

inline constexpr const char* kSessionLogName = "tanglemat.log";

// quit, hang-up, time-up, inactivity, put-out, error.
const char* EndReasonWord(EndReason reason);
// The line of the session ending now, without its line end, such as
//   2026-12-22 10:05:00 node=1 caller="JOHN DOE" minutes=5 won=1 lost=0 end=quit
// The node is "-" before a drop file gave one; the caller's name is shown as UTF-8, a quote or a
// backslash in it escaped by a backslash.
std::string SessionLogLine(EndReason reason, Clock& clock);
// Appends the line under the log's lock (nodes ending at once never mix their lines), opening
// and closing the file, so logrotate can move it away at any time. Waits up to 5 s for the lock,
// and no more than 25 ms once the caller's line shows a hang-up: a line that missed the lock
// then goes to standard error instead. Throws FileFault (location kLocationSessionLog).
void WriteSessionLog(EndReason reason, Clock& clock);
