#pragma once
// Time left, keyboard inactivity and the idle reopen of the line: the session's supervision.
#include <cstdint>

// Called by the input loop before each look for a key, at the second of the day it read; may end
// the session (a hang-up found at the reopen is raised).
void WatchSessionAt(int32_t& lastKeySecond, int32_t now);
// When the supervision next needs to run, in local milliseconds (for the input loop's wait).
int64_t NextWatchDeadline(int32_t lastKeySecond);
