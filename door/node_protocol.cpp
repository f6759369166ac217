/*
 * Turns console contents, key codes and node descriptions into length-prefixed messages and back.
 * A sender builds a payload and wraps it with Encode; the receiver hands raw bytes to
 * MessageReader and passes each message's payload to the matching decoder. EncodeChanges and
 * ApplyChanges work as a pair: the sender's before copy has to match what the receiver holds,
 * because only differences from it travel. Payloads are checked for length and range before a
 * console cell or cursor is set from them.
 */
#include "door/node_protocol.h"

#include <algorithm>
#include <cstdlib>

namespace node_protocol {

namespace {

constexpr size_t kHeaderBytes = 3;
constexpr size_t kCursorBytes = 3;
constexpr uint8_t kCursorShown = 1;
constexpr int kRows = LocalConsole::kRows;
constexpr int kCols = LocalConsole::kCols;

void PutCursor(std::string& out, const LocalConsole& screen) {
  out += static_cast<char>(screen.CursorRow());
  out += static_cast<char>(screen.CursorCol());
  out += static_cast<char>(screen.CursorVisible() ? kCursorShown : 0);
}

void PutCell(std::string& out, Cell cell) {
  out += static_cast<char>(cell.ch);
  out += static_cast<char>(cell.attr);
}

// Goes through uint8_t because a plain char may be signed: 0xA3 would otherwise widen to a
// negative int and spoil lengths and positions. It does no bounds check, so callers test the size
// first.
uint8_t Byte(std::string_view bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]);
}

bool TakeCursor(std::string_view payload, LocalConsole& screen) {
  if (payload.size() < kCursorBytes) return false;
  const int row = Byte(payload, 0), col = Byte(payload, 1);
  // Positions count from 1, so a zero byte is rejected as well as one past the edge.
  if (row < 1 || row > kRows || col < 1 || col > kCols) return false;
  screen.SetCursor(row, col);
  screen.ShowCursor((Byte(payload, 2) & kCursorShown) != 0);
  return true;
}

}  // namespace

std::string Encode(MessageType type, std::string_view payload) {
  // A payload beyond kMaxPayload is cut, not refused, so the length written always matches the
  // bytes that follow. A 4003-byte screen gets the length bytes 0xA3, 0x0F (15 * 256 + 163).
  const size_t size = std::min(payload.size(), kMaxPayload);
  std::string out;
  out.reserve(kHeaderBytes + size);
  out += static_cast<char>(type);
  out += static_cast<char>(size & 0xFF);
  out += static_cast<char>(size >> 8);
  out.append(payload.substr(0, size));
  return out;
}

std::string EncodeKey(int keyCode) {
  // Only the low 16 bits travel: 0x4800 goes out as 0x00, 0x48, and DecodeKey joins them again.
  const std::string code{static_cast<char>(keyCode & 0xFF), static_cast<char>(keyCode >> 8 & 0xFF)};
  return Encode(MessageType::Key, code);
}

std::optional<int> DecodeKey(std::string_view payload) {
  if (payload.size() != 2) return std::nullopt;
  return Byte(payload, 0) | Byte(payload, 1) << 8;
}

void MessageReader::Feed(std::string_view bytes) {
  if (broken_) return;
  // What was taken is dropped before the buffer grows, so it holds at most one message more
  // than a piece.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<Message> MessageReader::Next() {
  if (broken_ || buffer_.size() - start_ < kHeaderBytes) return std::nullopt;
  const std::string_view waiting = std::string_view(buffer_).substr(start_);
  const size_t size = Byte(waiting, 1) | Byte(waiting, 2) << 8;
  if (size > kMaxPayload) {
    // With a bad length there is no telling where the next message starts, so the state is final:
    // Feed then ignores its input and Next returns nothing.
    broken_ = true;
    buffer_.clear();
    start_ = 0;
    return std::nullopt;
  }
  if (waiting.size() < kHeaderBytes + size) return std::nullopt;
  // The payload is copied out, so the message outlives the next Feed, which erases the bytes it
  // came from.
  Message message{static_cast<MessageType>(Byte(waiting, 0)),
                  std::string(waiting.substr(kHeaderBytes, size))};
  start_ += kHeaderBytes + size;
  return message;
}

std::string EncodeScreen(const LocalConsole& screen) {
  std::string out;
  out.reserve(kCursorBytes + kRows * kCols * 2);
  PutCursor(out, screen);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) PutCell(out, screen.At(r, c));
  }
  return out;
}

std::string EncodeChanges(const LocalConsole& now, uint64_t since, LocalConsole& before) {
  std::string spans;
  for (int r = 1; r <= kRows; ++r) {
    // The stamp only spares comparing rows untouched since the last call; the cell comparison
    // below decides what is sent.
    if (now.RowStamp(r) <= since) continue;
    int first = 0, last = 0;
    for (int c = 1; c <= kCols; ++c) {
      if (now.At(r, c) == before.At(r, c)) continue;
      if (first == 0) first = c;
      last = c;
    }
    if (first == 0) continue;
    // One span runs from the first to the last changed cell, unchanged ones between included:
    // changes in columns 5 and 9 give first 5, count 5.
    spans += static_cast<char>(r);
    spans += static_cast<char>(first);
    spans += static_cast<char>(last - first + 1);
    for (int c = first; c <= last; ++c) {
      PutCell(spans, now.At(r, c));
      before.SetCell(r, c, now.At(r, c));
    }
  }
  const bool cursorMoved = now.CursorRow() != before.CursorRow() ||
                           now.CursorCol() != before.CursorCol() ||
                           now.CursorVisible() != before.CursorVisible();
  // A cursor move alone still yields a payload, of just the three cursor bytes.
  if (spans.empty() && !cursorMoved) return {};
  before.SetCursor(now.CursorRow(), now.CursorCol());
  before.ShowCursor(now.CursorVisible());
  std::string out;
  PutCursor(out, now);
  return out + spans;
}

bool ApplyScreen(std::string_view payload, LocalConsole& screen) {
  // The exact size is required up front, which keeps the reads in the loop within the payload.
  if (payload.size() != kCursorBytes + kRows * kCols * 2) return false;
  size_t at = kCursorBytes;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c, at += 2) {
      screen.SetCell(r, c, Cell{Byte(payload, at), Byte(payload, at + 1)});
    }
  }
  // The cursor is checked last, so on false the cells have already been replaced.
  return TakeCursor(payload, screen);
}

bool ApplyChanges(std::string_view payload, LocalConsole& screen) {
  if (!TakeCursor(payload, screen)) return false;
  size_t at = kCursorBytes;
  while (at < payload.size()) {
    if (payload.size() - at < 3) return false;
    const int row = Byte(payload, at), first = Byte(payload, at + 1), count = Byte(payload, at + 2);
    at += 3;
    // The span must fit both the row and the bytes left. Spans before a malformed one stay applied
    // when this returns false.
    if (row < 1 || row > kRows || first < 1 || count < 1 || first + count - 1 > kCols ||
        payload.size() - at < static_cast<size_t>(count) * 2) {
      return false;
    }
    for (int c = first; c < first + count; ++c, at += 2) {
      screen.SetCell(row, c, Cell{Byte(payload, at), Byte(payload, at + 1)});
    }
  }
  return true;
}

std::string EncodeDescription(const NodeDescription& d) {
  std::string out;
  auto field = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=");
    // A value is one line: a line end in it would start a field of its own.
    for (char c : value) out += c == '\n' || c == '\r' ? ' ' : c;
    out += '\n';
  };
  field("label", d.label);
  field("name", d.name);
  field("left", std::to_string(d.minutesLeft));
  field("login", d.loginTime);
  field("doing", d.activity);
  field("charset", d.charset);
  return out;
}

NodeDescription DecodeDescription(std::string_view payload) {
  NodeDescription d;
  while (!payload.empty()) {
    // A last line without a line end runs to the end of the payload; the clamp below keeps
    // remove_prefix within bounds there.
    const size_t end = std::min(payload.find('\n'), payload.size());
    const std::string_view line = payload.substr(0, end);
    payload.remove_prefix(std::min(end + 1, payload.size()));
    // Only the first equals sign splits, so a value may hold more: "doing=a=b" gives "a=b". A line
    // without one is skipped, and a repeated key keeps its last value.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    if (key == "label") {
      d.label = value;
    } else if (key == "name") {
      d.name = value;
    } else if (key == "left") {
      // Text that is not a number gives 0, the same as a missing field.
      d.minutesLeft = std::atoi(value.c_str());
    } else if (key == "login") {
      d.loginTime = value;
    } else if (key == "doing") {
      d.activity = value;
    } else if (key == "charset") {
      d.charset = value;
    }
  }
  return d;
}

}  // namespace node_protocol
