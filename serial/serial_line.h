#pragma once
// The caller's line: the seven operations the door uses, whatever carries the bytes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/cp437.h"

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Baud 0 (the board's speed is kept) and flow mode 3 (XON/XOFF and RTS/CTS) are implied.
  // In FOSSIL mode inOut receives the driver's answer, 0x1954 when it is there; otherwise inOut
  // holds the interrupt line. Opening turns on carrier-drop signalling.
  virtual void OpenPort(int16_t port, int16_t& inOut, bool useFossil) = 0;
  virtual void ClosePort() = 0;
  virtual void PurgeInput() = 0;
  // Nonzero when a character waits; on a lost carrier signals a drop and gives 0.
  virtual int16_t InputWaiting() = 0;
  virtual int16_t ReadChar() = 0;     // 0..255; 0 when none waits
  virtual int16_t CarrierLost() = 0;  // nonzero when carrier is off; 0 when no port is open
  // Sends the whole string; on a lost carrier stops and signals a drop. A line may hold what it
  // is given until Flush.
  virtual void SendString(std::string_view text) = 0;
  // What SendString holds goes out now, in one write where the line allows; the door flushes
  // before every wait.
  virtual void Flush() {}
  // Descriptor the door may wait on for input, -1 when there is none.
  virtual int PollFd() const = 0;
  // Descriptor that becomes readable when the caller hangs up (or a hang-up signal arrives),
  // never because the caller's bytes wait: the fixed waits watch it without reading the line.
  // -1 when the line offers none.
  virtual int HangUpFd() const { return -1; }
  // True once the caller is known to be gone (a hang-up signal, a closed or reset line, no
  // carrier), found without reading the caller's bytes. Unlike CarrierLost it also answers while
  // the port is closed for a reopen, as far as the line's descriptor stays open meanwhile.
  virtual bool HangUpSeen() { return CarrierLost() != 0; }
  // The caller's terminal's character set, once known: what the door sends from now on goes
  // out in it. CP437 until set.
  virtual void SetCharset(Charset) {}
  // The clock the caller's bytes are timed by where the line decodes them (the gap that ends a
  // UTF-8 sequence): the door's, so that one clock times one input stream, key sequences
  // included. Until set, a line keeps time by the system's monotonic clock.
  virtual void SetClock(Clock&) {}
  // What the line learned of that character set by itself (a telnet client's terminal type);
  // nothing on most lines.
  virtual std::optional<Charset> CharsetHint() { return std::nullopt; }
};

// The carrier-drop signal: set by a line (or SIGHUP/SIGTERM) while armed, consumed by the door
// between two of its own steps.
void ArmCarrierSignal(bool armed);
bool CarrierSignalArmed();
void SignalCarrierDrop();  // no effect unless armed
bool CarrierDropPending();
void ClearCarrierDrop();
