/*
 * Sets the caller's used and left minutes from the clock, wrapping past midnight; used counts from
 * login, left from the door's start.
 */
#include "door/time_accounting.h"

#include "door/services.h"
#include "door/session.h"
#include "platform/number_text.h"

void UpdateTimeAccounting() {
  int now = MinuteOfDay(TheClock());
  if (now < doorSession.timing.doorStartMinute) now += 1440;  // the door has passed midnight once
  const int inDoor = now - doorSession.timing.doorStartMinute;
  int used = now - callerInfo.loginMinute;
  if (used < 0) used += 1440;
  callerInfo.minutesUsed = ClampInt16(used);
  // The adjustment is subtracted, so the sysop's Up key (-5) gives five more minutes.
  const int left = callerInfo.minutesAllowed - doorSession.timing.sysopTimeAdjust - inDoor;
  callerInfo.minutesLeft = ClampInt16(left <= 0 ? 0 : left);
}
