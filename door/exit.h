#pragma once
// The door's orderly close.
#include <string_view>

// Choice "Y" (either case) first shows the farewell; then the drop file is written back (none
// for a command-line local session), a recorded error is logged, the port is closed, and the
// door ends with exit code 0 (DoorExit).
[[noreturn]] void CloseDoor(std::string_view choice);
