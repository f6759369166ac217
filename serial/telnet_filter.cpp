#include "serial/telnet_filter.h"

namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;  // WILL, WONT, DO, DONT are 251..254, each followed by an option
constexpr uint8_t kCr = 13;
}  // namespace

// Over the complexity limit: the telnet state machine, one case per state.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
std::string TelnetFilter::Receive(std::string_view bytes) {
  std::string data;
  for (char ch : bytes) {
    const auto c = static_cast<uint8_t>(ch);
    switch (state_) {
      case State::AfterCr:
        // NVT end of line: CR LF and CR NUL both mean the Enter key.
        state_ = State::Data;
        if (c == 0 || c == '\n') break;
        [[fallthrough]];
      case State::Data:
        if (c == kIac) {
          state_ = State::Iac;
        } else {
          data += ch;
          if (c == kCr) state_ = State::AfterCr;
        }
        break;
      case State::Iac:
        if (c == kIac) {
          data += ch;
          state_ = State::Data;
        } else if (c == kSb) {
          state_ = State::Sub;
        } else if (c >= kWill) {
          state_ = State::Option;
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the other one-byte commands
        }
        break;
      case State::Option:
        state_ = State::Data;
        break;
      case State::Sub:
        if (c == kIac) state_ = State::SubIac;
        break;
      case State::SubIac:
        state_ = c == kSe ? State::Data : State::Sub;
        break;
    }
  }
  return data;
}

std::string TelnetFilter::EscapeForSend(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    out += ch;
    if (static_cast<uint8_t>(ch) == kIac) out += ch;
  }
  return out;
}
