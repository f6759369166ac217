#pragma once
// The caller's line as a test double: bytes and a hang-up scheduled on the fake clock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "serial/serial_line.h"
#include "tests/support/fakes.h"
#include "tests/support/memory_line.h"

// A caller's line whose bytes can be scheduled on the fake clock.
class FakeLine final : public SerialLine {
 public:
  explicit FakeLine(FakeClock& clock) : clock_(clock) {}
  void OpenPort(int16_t port, int16_t& inOut, bool useFossil) override {
    line.OpenPort(port, inOut, useFossil);
  }
  void ClosePort() override { line.ClosePort(); }
  void PurgeInput() override;
  int16_t InputWaiting() override;
  int16_t ReadChar() override;
  int16_t CarrierLost() override {
    Release();
    return line.CarrierLost();
  }
  void SendString(std::string_view text) override { line.SendString(text); }
  void Flush() override { line.Flush(); }
  int PollFd() const override { return -1; }
  bool HangUpSeen() override {
    Release();
    return line.HangUpSeen();
  }
  void SetCharset(Charset charset) override { line.SetCharset(charset); }
  std::optional<Charset> CharsetHint() override { return line.CharsetHint(); }

  void Type(std::string_view bytes) { line.Type(bytes); }
  void TypeAt(int64_t at, std::string_view bytes);
  void TypeAfter(int64_t delayMillis, std::string_view bytes);
  // The caller hangs up at a time of the fake clock (a wait in progress stops there).
  void HangUpAt(int64_t at);
  std::string TakeSent() { return line.TakeSent(); }
  bool Ready();
  MemoryLine line;

 private:
  void Release();
  FakeClock& clock_;
  std::deque<std::pair<int64_t, std::string>> later_;
  int64_t hangUpAt_ = -1;
};
