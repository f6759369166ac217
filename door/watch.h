#pragma once
// Time left, keyboard inactivity and carrier: the session's supervision.
#include <cstdint>

void UpdateTimeAccounting();
// Called by the input loop before each look for a key; may end the session.
void WatchSession(int32_t& lastKeySecond);
// The same at a second of the day already read.
void WatchSessionAt(int32_t& lastKeySecond, int32_t now);
[[noreturn]] void HandleCarrierLost();
// Runs HandleCarrierLost when the line has signalled a drop; called between the door's steps.
void CheckCarrierEvent();
// When the supervision next needs to run, in local milliseconds (for the input loop's wait).
int64_t NextWatchDeadline(int32_t lastKeySecond);
