#pragma once
// A caller with plenty of time and a door started at the fake clock's start, so the session
// watch leaves an input test alone.
#include "door/session.h"
#include "platform/clock.h"

inline void GiveCallerTime(Clock& clock) {
  callerInfo.minutesAllowed = 999;
  callerInfo.minutesLeft = 999;
  callerInfo.loginMinute = MinuteOfDay(clock);
  doorSession.timing.doorStartMinute = MinuteOfDay(clock);
  doorSession.timing.inactivitySeconds = 15000;
}
