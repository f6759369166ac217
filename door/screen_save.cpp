#include "door/screen_save.h"

#include <string>

#include "door/display.h"
#include "door/services.h"

void SCRSAVE(SavedScreen& array, int16_t, int16_t) {
  // With the sysop's display off the console is blank; the caller's screen is kept beside it.
  array = ScreenRecord().Save();
}

void RestoreScreen(const SavedScreen& array) {
  struct Colours {
    int16_t fg, bg, blink;
    bool operator==(const Colours&) const = default;
  };
  // Cell word: character low, PC attribute high (blink 0x80, background 0x70, foreground 0x0F).
  auto coloursOf = [](uint16_t word) {
    const int attr = word >> 8;
    return Colours{static_cast<int16_t>(attr & 0x0F), static_cast<int16_t>((attr >> 4) & 0x07),
                   static_cast<int16_t>((attr & 0x80) != 0 ? 1 : 0)};
  };
  ClearScreen(0);
  Colours run = coloursOf(array[0]);
  std::string text;
  for (int row = 1; row <= 23; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const uint16_t word = array[(row - 1) * 80 + (col - 1)];
      const char ch = static_cast<char>(word & 0xFF);
      const Colours cell = coloursOf(word);
      if (cell == run) {
        text += ch;
        continue;
      }
      Show(text, {.fg = run.fg, .bg = run.bg, .blink = run.blink != 0});
      Show(std::string(1, ch), {.fg = cell.fg, .bg = cell.bg, .blink = cell.blink != 0});
      text.clear();
      run = cell;
    }
    Show(text, {.fg = run.fg, .bg = run.bg, .blink = run.blink != 0, .newline = row < 23});
    text.clear();
  }
}
