#include "serial/telnet_filter.h"

#include <utility>

#include "platform/number_text.h"

namespace {
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCr = 13;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSuppressGoAhead = 3;
constexpr uint8_t kTerminalType = 24;
constexpr uint8_t kTypeIs = 0;
constexpr uint8_t kTypeSend = 1;

// The longest subnegotiation kept; RFC 1091 limits a terminal type to 40 characters.
constexpr size_t kMaxSub = 64;

bool WeDo(uint8_t option) {
  return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}
bool WeWantHim(uint8_t option) {
  return option == kSuppressGoAhead || option == kBinary || option == kTerminalType;
}
}  // namespace

bool TelnetFilter::Send(uint8_t verb, uint8_t option) {
  const size_t index = static_cast<size_t>(verb - kWill) * 256 + option;
  if (sent_[index]) return false;
  sent_[index] = true;
  replies_ += static_cast<char>(kIac);
  replies_ += static_cast<char>(verb);
  replies_ += static_cast<char>(option);
  return true;
}

void TelnetFilter::Start() {
  if (started_) return;
  started_ = true;
  const std::pair<uint8_t, uint8_t> offers[] = {
      {kWill, kEcho}, {kWill, kSuppressGoAhead}, {kDo, kSuppressGoAhead}, {kWill, kBinary},
      {kDo, kBinary}, {kDo, kTerminalType},
  };
  for (const auto& [verb, option] : offers) {
    Side& side = verb == kWill ? us_[option] : him_[option];
    if (side != Side::No) continue;  // the client was quicker
    side = Side::Asked;
    Send(verb, option);
  }
}

// RFC 1143 without the wish to turn an option off: an answer only where the state changes, a
// refusal left as it is. Each command goes out once per connection at most, so a client that
// keeps switching an option gets no more than one answer for each; an option it turns on again
// after turning it off stays off.
void TelnetFilter::Command(uint8_t verb, uint8_t option) {
  const bool aboutHim = verb == kWill || verb == kWont;
  const bool on = verb == kWill || verb == kDo;
  Side& side = aboutHim ? him_[option] : us_[option];
  const bool wanted = aboutHim ? WeWantHim(option) : WeDo(option);
  const uint8_t agree = aboutHim ? kDo : kWill;
  const uint8_t refuse = aboutHim ? kDont : kWont;
  switch (side) {
    case Side::No:
      if (!on) break;
      if (!wanted) {
        Send(refuse, option);
      } else if (Send(agree, option)) {
        side = Side::Yes;
      }
      break;
    case Side::Yes:
      if (on) break;
      side = Side::No;
      Send(refuse, option);
      break;
    case Side::Asked:
      side = on ? Side::Yes : Side::No;
      break;
  }
  if (option == kTerminalType && aboutHim && him_[option] == Side::Yes && !typeAsked_) {
    typeAsked_ = true;
    replies_ += std::string{static_cast<char>(kIac),          static_cast<char>(kSb),
                            static_cast<char>(kTerminalType), static_cast<char>(kTypeSend),
                            static_cast<char>(kIac),          static_cast<char>(kSe)};
  }
}

void TelnetFilter::SubnegotiationEnded() {
  if (sub_.size() >= 2 && static_cast<uint8_t>(sub_[0]) == kTerminalType &&
      static_cast<uint8_t>(sub_[1]) == kTypeIs) {
    terminalType_ = sub_.substr(2, 40);
  }
  sub_.clear();
}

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
          sub_.clear();
          state_ = State::Sub;
        } else if (c >= kWill) {
          verb_ = c;
          state_ = State::Option;
        } else {
          state_ = State::Data;  // NOP, GA, AYT and the other one-byte commands
        }
        break;
      case State::Option:
        Command(verb_, c);
        state_ = State::Data;
        break;
      case State::Sub:
        if (c == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxSub) {
          sub_ += ch;
        }
        break;
      case State::SubIac:
        if (c == kSe) {
          SubnegotiationEnded();
          state_ = State::Data;
        } else {
          if (c == kIac && sub_.size() < kMaxSub) sub_ += ch;
          state_ = State::Sub;
        }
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

std::optional<Charset> CharsetOfTerminalType(std::string_view name) {
  const std::string upper = UpperCase(name);
  if (upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos) {
    return Charset::Utf8;
  }
  // The BBS terminals: the SyncTERM family and NetRunner, and the names they and the DOS
  // programs send (ANSI, ANSI-BBS, PCANSI, SCOANSI).
  for (const char* bbs : {"ANSI", "SYNCTERM", "NETRUNNER", "CP437", "IBM437"}) {
    if (upper.find(bbs) != std::string::npos) return Charset::Cp437;
  }
  return std::nullopt;
}
