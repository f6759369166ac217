#pragma once
// Telnet (RFC 854) on a raw socket: the client's commands and subnegotiations are consumed, data
// bytes pass. Fed bytes, returns the caller's data; no descriptor inside.
#include <cstdint>
#include <string>
#include <string_view>

class TelnetFilter {
 public:
  // The data bytes in what the client sent; state carries over to the next call, so a command
  // split across two reads is still consumed.
  std::string Receive(std::string_view bytes);
  // A 255 in the door's output goes out doubled, so the client reads it as data.
  static std::string EscapeForSend(std::string_view bytes);

 private:
  enum class State : uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  State state_ = State::Data;
};
