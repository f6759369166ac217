#pragma once
// The messages on a node's socket between the door and the sysop's programs (tanglemat --nodes,
// tanglemat --watch). Each is a type byte, the payload's length in two bytes (low byte first)
// and the payload. Pure encoding and decoding: no descriptor, no clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_console.h"

namespace node_protocol {

// Sent in Query and Attach; a door that speaks another version refuses the connection.
inline constexpr uint8_t kVersion = 1;
// No message is longer: a whole screen is 4003 bytes.
inline constexpr size_t kMaxPayload = 8192;

enum class MessageType : uint8_t {
  // From the sysop's program to the door.
  Query = 'Q',       // version: the node's description (Info), then the door closes
  Attach = 'A',      // version: the whole screen, then its changes, until either side closes
  Key = 'K',         // a PC key code (platform/key_codes.h), two bytes, low first
  ShellEnded = 'T',  // the shell the door asked for (RunShell) has ended
  // From the door.
  Info = 'I',      // the node's description: NodeDescription
  Screen = 'F',    // the whole console: drawn again from scratch
  Changes = 'D',   // the cells that changed, row by row, and the cursor
  Beep = 'B',      // one byte: how many beeps to sound
  RunShell = 'S',  // run the shell on the watcher's terminal and answer ShellEnded
  End = 'E',       // the door has ended; the payload says so in words
  Refused = 'R',   // the connection is refused; the payload says why in one line
};

struct Message {
  MessageType type;
  std::string payload;
};

std::string Encode(MessageType type, std::string_view payload = {});
std::string EncodeKey(int keyCode);
std::optional<int> DecodeKey(std::string_view payload);

// Messages out of a byte stream that arrives in pieces of any size.
class MessageReader {
 public:
  void Feed(std::string_view bytes);
  // The next whole message, nullopt when none is complete yet (or the stream is broken).
  std::optional<Message> Next();
  // A length beyond kMaxPayload: the stream cannot be read on.
  bool Broken() const { return broken_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

// Screen payload: cursor row, cursor column, flags (1: cursor shown), then the character and
// attribute of each of the 2000 cells, row by row.
std::string EncodeScreen(const LocalConsole& screen);
// Changes payload: cursor row, column and flags as above, then for each changed row one span:
// row, first column, cell count, and the cells. Looks only at the rows of now stamped after
// since, and brings before up to date; empty when nothing visible changed.
std::string EncodeChanges(const LocalConsole& now, uint64_t since, LocalConsole& before);
// Apply a Screen or Changes payload to a copy of the console; false when it is malformed.
bool ApplyScreen(std::string_view payload, LocalConsole& screen);
bool ApplyChanges(std::string_view payload, LocalConsole& screen);

// What --nodes shows of a session. Texts are CP437, as the door holds them.
struct NodeDescription {
  std::string label;  // the socket's name: "1", or "1-2" for a second door on node 1
  std::string name;   // the caller's
  int minutesLeft = 0;
  std::string loginTime;  // HH:MM
  std::string activity;   // what he is doing, empty when not known
  std::string charset;    // the caller's character set, empty when not known
};
// Lines of "key=value"; unknown keys are skipped, so either side may add fields.
std::string EncodeDescription(const NodeDescription& description);
NodeDescription DecodeDescription(std::string_view payload);

}  // namespace node_protocol
