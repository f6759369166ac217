// libFuzzer target for the node socket's decoder, which reads what another process sends: the
// messages out of a stream are the same however it is cut into reads, each reads back as it is
// encoded again, and a screen, a change list or a description applied and encoded again gives
// the same screen or the same description.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/node_protocol.h"
#include "platform/local_console.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

using node_protocol::Message;
using node_protocol::MessageReader;

struct Read {
  std::vector<Message> messages;
  bool broken = false;
};

Read ReadAll(std::string_view bytes, size_t cut) {
  MessageReader reader;
  Read read;
  auto drain = [&] {
    for (std::optional<Message> m = reader.Next(); m; m = reader.Next()) {
      read.messages.push_back(*m);
    }
  };
  reader.Feed(bytes.substr(0, cut));
  drain();
  reader.Feed(bytes.substr(cut));
  drain();
  read.broken = reader.Broken();
  return read;
}

bool SameCells(const LocalConsole& a, const LocalConsole& b) {
  for (int r = 1; r <= LocalConsole::kRows; ++r) {
    for (int c = 1; c <= LocalConsole::kCols; ++c) {
      if (!(a.At(r, c) == b.At(r, c))) return false;
    }
  }
  return a.CursorRow() == b.CursorRow() && a.CursorCol() == b.CursorCol() &&
         a.CursorVisible() == b.CursorVisible();
}

void CheckScreen(std::string_view payload) {
  LocalConsole applied;
  if (!node_protocol::ApplyScreen(payload, applied)) return;
  LocalConsole again;
  if (!node_protocol::ApplyScreen(node_protocol::EncodeScreen(applied), again)) __builtin_trap();
  if (!SameCells(applied, again)) __builtin_trap();
}

void CheckChanges(std::string_view payload) {
  LocalConsole changed;
  node_protocol::ApplyChanges(payload, changed);  // may stop part-way; what it did stays
  LocalConsole before;
  const std::string changes = node_protocol::EncodeChanges(changed, 0, before);
  if (!SameCells(changed, before)) __builtin_trap();
  LocalConsole copy;
  if (!changes.empty() && !node_protocol::ApplyChanges(changes, copy)) __builtin_trap();
  if (!SameCells(changed, copy)) __builtin_trap();
}

void CheckDescription(std::string_view payload) {
  const std::string once =
      node_protocol::EncodeDescription(node_protocol::DecodeDescription(payload));
  if (node_protocol::EncodeDescription(node_protocol::DecodeDescription(once)) != once) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = data[0] % (bytes.size() + 1);

  const Read whole = ReadAll(bytes, bytes.size());
  const Read split = ReadAll(bytes, cut);
  if (whole.broken != split.broken || whole.messages.size() != split.messages.size()) {
    __builtin_trap();
  }
  for (size_t i = 0; i < whole.messages.size(); ++i) {
    const Message& m = whole.messages[i];
    if (m.type != split.messages[i].type || m.payload != split.messages[i].payload) {
      __builtin_trap();
    }
    const Read echoed = ReadAll(node_protocol::Encode(m.type, m.payload), 0);
    if (echoed.messages.size() != 1 || echoed.messages[0].payload != m.payload) __builtin_trap();
    if (const std::optional<int> key = node_protocol::DecodeKey(m.payload)) {
      if (node_protocol::DecodeKey(node_protocol::EncodeKey(*key).substr(3)) != key) {
        __builtin_trap();
      }
    }
  }
  // Each decoder on the stream's bytes as a payload, whatever type the header named.
  CheckScreen(bytes);
  CheckChanges(bytes);
  CheckDescription(bytes);
  return 0;
}
