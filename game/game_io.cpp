#include "game/game_io.h"

#include "door/display.h"
#include "door/input.h"

void ShowLine(std::string_view text, int16_t colour, int16_t lineEnd) {
  Show(text, {.fg = colour, .newline = lineEnd != 0, .codes = true});
}

void AskLine(int16_t maxLen) {
  ReadInput({.maxLen = maxLen, .timeout = 180, .echoFg = 14, .echoBg = 1, .echo = true});
}
void AskKey() {
  ReadInput(
      {.maxLen = 1, .timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
}
