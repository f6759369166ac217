#pragma once
// A line held in memory, driven by a test as the caller: bytes to the door, bytes from it,
// and a hang-up.
#include <deque>
#include <string>
#include <utility>

#include "serial/serial_line.h"

class MemoryLine final : public SerialLine {
 public:
  void OpenPort(int16_t port, int16_t& inOut, bool useFossil) override;
  void ClosePort() override;
  void PurgeInput() override { incoming_.clear(); }
  int16_t InputWaiting() override;
  int16_t ReadChar() override;
  int16_t CarrierLost() override;
  void SendString(std::string_view text) override;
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
