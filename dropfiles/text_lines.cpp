#include "dropfiles/text_lines.h"

std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;  // text (or a line end) seen since the last complete line
  for (size_t i = 0; i < bytes.size(); ++i) {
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
  if (pending) lines.push_back(std::move(current));
  return lines;
}
