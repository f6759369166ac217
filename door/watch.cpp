#include "door/watch.h"

#include "door/exit.h"
#include "door/services.h"
#include "door/session.h"
#include "serial/serial_line.h"

// Interim supervision: accounting and carrier only; inactivity and reopen come later.
void UpdateTimeAccounting() {
  int now = MinuteOfDay(TheClock());
  if (now < doorSession.doorStartMinute) now += 1440;
  const int inDoor = now - doorSession.doorStartMinute;
  int used = now - callerInfo.loginMinute;
  if (used < 0) used += 1440;
  callerInfo.minutesUsed = static_cast<int16_t>(used);
  int left = callerInfo.minutesAllowed - doorSession.sysopTimeAdjust - inDoor;
  callerInfo.minutesLeft = static_cast<int16_t>(left <= 0 ? 0 : left);
}

void WatchSession(int32_t& lastKeySecond) {
  if (lastKeySecond < 1) lastKeySecond = SecondOfDay(TheClock());
}

void HandleCarrierLost() {
  ArmCarrierSignal(false);
  ClearCarrierDrop();
  CloseDoor("N");
}

void CheckCarrierEvent() {
  if (CarrierSignalArmed() && CarrierDropPending()) HandleCarrierLost();
}

int64_t NextWatchDeadline(int32_t) {
  return TheClock().LocalMillis() + 30000;
}
