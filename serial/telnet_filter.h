#pragma once
// Telnet (RFC 854) on a raw socket, as a server for a full-screen program: the client's
// commands are consumed and data bytes pass; the options such a program needs are offered and
// the client's answers answered (RFC 1143's rules, so no option is negotiated in a loop, and
// no command is sent twice); the client's terminal type (RFC 1091) is asked for. Bytes in;
// data, replies and the terminal type out; no descriptor inside.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"

class TelnetFilter {
 public:
  enum class Side : uint8_t { No, Yes, Asked };

  // The offers, once per connection, for TakeReplies: WILL ECHO, WILL and DO
  // SUPPRESS-GO-AHEAD, WILL and DO BINARY (so 128..255 pass both ways), DO TERMINAL-TYPE.
  void Start();
  // The data bytes in what the client sent; state carries over to the next call, so a command
  // split across two reads is still consumed. What to answer is collected for TakeReplies.
  std::string Receive(std::string_view bytes);
  std::string TakeReplies() { return std::exchange(replies_, {}); }
  // The client's terminal type, as it last named it; empty until it has.
  const std::string& TerminalType() const { return terminalType_; }
  // Whether the door does (ours) or the client does (his) an option now.
  Side Ours(uint8_t option) const { return us_[option]; }
  Side His(uint8_t option) const { return him_[option]; }
  // A 255 in the door's output goes out doubled, so the client reads it as data.
  static std::string EscapeForSend(std::string_view bytes);

 private:
  enum class State : uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  void Command(uint8_t verb, uint8_t option);
  bool Send(uint8_t verb, uint8_t option);  // false when it went out before
  void SubnegotiationEnded();

  State state_ = State::Data;
  uint8_t verb_ = 0;
  bool started_ = false;
  bool typeAsked_ = false;
  std::array<Side, 256> us_{}, him_{};
  std::bitset<4 * 256> sent_;  // WILL, WONT, DO, DONT by option
  std::string sub_;            // the subnegotiation being read, its option byte first (bounded)
  std::string replies_;
  std::string terminalType_;
};

// What a terminal type says of the character set: a BBS terminal's name says CP437, a name
// with "UTF-8" says UTF-8; most names ("XTERM-256COLOR") say neither.
std::optional<Charset> CharsetOfTerminalType(std::string_view name);
