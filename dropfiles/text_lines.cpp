#include "dropfiles/text_lines.h"

#include <limits>

std::vector<std::string> SplitLines(std::string_view bytes) {
  return SplitLines(bytes, std::numeric_limits<size_t>::max());
}

std::vector<std::string> SplitLines(std::string_view bytes, size_t maxLines) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;  // text (or a line end) seen since the last complete line
  for (size_t i = 0; i < bytes.size() && lines.size() < maxLines; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == 0x1A && i + 1 == bytes.size()) {
      // A DOS end-of-file mark on the last byte is not text.
    } else {
      current += c;
      pending = true;
    }
  }
  if (pending && lines.size() < maxLines) lines.push_back(std::move(current));
  return lines;
}
