/*
 * Turns a pending carrier drop into CarrierLostExit, disarming the watch before it throws.
 */
#include "door/hang_up.h"

#include "serial/serial_line.h"

void RaiseCarrierLost() {
  ArmCarrierSignal(false);
  ClearCarrierDrop();
  throw CarrierLostExit{};
}

void CheckCarrierEvent() {
  if (CarrierSignalArmed() && CarrierDropPending()) RaiseCarrierLost();
}
