// libFuzzer target for the local console's ANSI interpreter: the input is written in pieces (a
// sequence may be split between two writes); the cursor and the scrolling area stay on the
// screen, and every cell reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/local_console.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LocalConsole console;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte, when there is one, says where the writes are cut.
  const size_t piece = size > 0 ? 1 + data[0] % 17 : 1;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    console.Write(bytes.substr(at, piece));
    if (console.CursorRow() < 1 || console.CursorRow() > LocalConsole::kRows) __builtin_trap();
    // Column 81 is the position after a character in column 80, before the wrap.
    if (console.CursorCol() < 1 || console.CursorCol() > LocalConsole::kCols + 1) __builtin_trap();
    if (console.ScrollTop() < 1 || console.ScrollBottom() > LocalConsole::kRows ||
        console.ScrollTop() > console.ScrollBottom()) {
      __builtin_trap();
    }
  }
  const SavedScreen saved = console.Save();
  LocalConsole copy;
  copy.Restore(saved);
  for (int r = 1; r <= LocalConsole::kRows; ++r) {
    for (int c = 1; c <= LocalConsole::kCols; ++c) {
      if (!(copy.At(r, c) == console.At(r, c))) __builtin_trap();
    }
  }
  return 0;
}
