/*
 * Wraps the door kit's Show and ReadInput in the game's own settings: codes on in text, answers
 * echoed in 14 on 1 with 180 seconds allowed.
 */
#include "game/game_io.h"

#include "door/display.h"
#include "door/input.h"

void ShowLine(std::string_view text, int16_t colour, int16_t lineEnd) {
  Show(text, {.fg = colour, .newline = lineEnd != 0, .codes = true});
}

std::string AskLine(int16_t maxLen) {
  return ReadInput({.maxLen = maxLen, .timeout = 180, .echoFg = 14, .echoBg = 1, .echo = true});
}
std::string AskKey() {
  return ReadInput(
      {.maxLen = 1, .timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
}
