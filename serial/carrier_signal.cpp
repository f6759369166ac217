#include <csignal>

#include "serial/serial_line.h"

namespace {
// Touched from signal handlers, so plain lock-free flags.
volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t pending = 0;
}  // namespace

void ArmCarrierSignal(bool on) {
  armed = on ? 1 : 0;
}
bool CarrierSignalArmed() {
  return armed != 0;
}
void SignalCarrierDrop() {
  if (armed) pending = 1;
}
bool CarrierDropPending() {
  return pending != 0;
}
void ClearCarrierDrop() {
  pending = 0;
}
