#pragma once
// A line held in memory, driven by a test as the caller: bytes to the door, bytes from it,
// and a hang-up.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "serial/serial_line.h"

class MemoryLine final : public SerialLine {
 public:
  void OpenPort(int16_t port, int16_t& inOut, bool useFossil) override {
    open = true;
    openedPort = port;
    ++opens;
    if (useFossil) inOut = fossilPresent ? 0x1954 : 0;
  }
  void ClosePort() override { open = false; }
  void PurgeInput() override { incoming_.clear(); }
  int16_t InputWaiting() override {
    if (!carrier_) {
      SignalCarrierDrop();
      return 0;
    }
    return incoming_.empty() ? 0 : 1;
  }
  int16_t ReadChar() override {
    if (incoming_.empty()) return 0;
    const auto c = static_cast<uint8_t>(incoming_.front());
    incoming_.pop_front();
    return c;
  }
  int16_t CarrierLost() override { return open && !carrier_ ? 1 : 0; }
  void SendString(std::string_view text) override {
    if (!open) return;
    if (!carrier_) {
      SignalCarrierDrop();
      return;
    }
    sent_.append(text);
  }
  // Counted: the door flushes before each wait.
  void Flush() override { ++flushes; }
  int PollFd() const override { return -1; }
  // The caller's side stays connected while the port is closed, like a board's descriptor.
  bool HangUpSeen() override { return !carrier_; }
  // Kept for the test to read; the bytes are not translated here.
  void SetCharset(Charset c) override { charset = c; }
  std::optional<Charset> CharsetHint() override { return hint; }

  // The caller's side.
  void Type(std::string_view bytes) {
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
  }
  std::string TakeSent() { return std::exchange(sent_, {}); }
  const std::string& Sent() const { return sent_; }
  void HangUp() { carrier_ = false; }
  bool HasInput() const { return !incoming_.empty(); }

  bool open = false;
  int16_t openedPort = 0;
  int opens = 0;
  int flushes = 0;
  bool fossilPresent = true;
  Charset charset = Charset::Cp437;
  std::optional<Charset> hint;  // what a telnet client's terminal type would say

 private:
  std::deque<char> incoming_;
  std::string sent_;
  bool carrier_ = true;
};
