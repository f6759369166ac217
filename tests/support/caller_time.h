#pragma once
// A caller with plenty of time (999 minutes) and the game's 15000-second keyboard time-out,
// logged in, and the door started, at the clock's time: the session watch never ends a test on
// its own.
#include "door/session.h"
#include "platform/clock.h"
#include "platform/number_text.h"

inline void GiveCallerTime(Clock& clock) {
  callerInfo.minutesAllowed = callerInfo.minutesLeft = 999;
  callerInfo.loginMinute = doorSession.timing.doorStartMinute = ClampInt16(MinuteOfDay(clock));
  doorSession.timing.lastKeySecond = SecondOfDay(clock);
  doorSession.timing.inactivitySeconds = 15000;
}
