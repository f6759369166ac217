#pragma once
// The door's orderly close.
#include <string_view>

#include "door/session_log.h"

// Choice "Y" (either case) first shows the farewell; then the drop file is written back (none
// for a command-line local session), a recorded error is logged, the port is closed, and the
// door ends with exit code 0 (DoorExit). reason is how the session ended, for its log line (an
// ending already under way keeps its own).
[[noreturn]] void CloseDoor(std::string_view choice, EndReason reason);
