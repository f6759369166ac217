/*
 * Holds both directions of a line in memory; once the carrier is gone, asking for input or sending
 * on an open port signals the drop.
 */
#include "tests/support/memory_line.h"

void MemoryLine::OpenPort(int16_t port, int16_t& inOut, bool useFossil) {
  open = true;
  openedPort = port;
  ++opens;
  if (useFossil) inOut = fossilPresent ? 0x1954 : 0;
}

void MemoryLine::ClosePort() {
  open = false;
}

int16_t MemoryLine::InputWaiting() {
  if (!carrier_) {
    SignalCarrierDrop();
    return 0;
  }
  return incoming_.empty() ? 0 : 1;
}

int16_t MemoryLine::ReadChar() {
  if (incoming_.empty()) return 0;
  // Through uint8_t, byte 255 is returned as 255 and not as a negative number.
  const auto c = static_cast<uint8_t>(incoming_.front());
  incoming_.pop_front();
  return c;
}

int16_t MemoryLine::CarrierLost() {
  return open && !carrier_ ? 1 : 0;
}

void MemoryLine::SendString(std::string_view text) {
  if (!open) return;
  if (!carrier_) {
    SignalCarrierDrop();
    return;
  }
  sent_.append(text);
}
