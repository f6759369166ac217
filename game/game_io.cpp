#include "game/game_io.h"

#include "door/display.h"
#include "door/input.h"

void ShowLine(std::string_view text, int16_t colour, int16_t lineEnd) {
  DisplayText(text, colour, 0, 0, 0, 0, 0, lineEnd, 0, 0, 1);
}

void AskLine(int16_t maxLen) {
  GetInput(maxLen, 180, 14, 1, 0, "", 0, 0, 0, 0, 1);
}
void AskKey() {
  GetInput(1, 180, 14, 1, 1, "", 0, 0, 0, 0, 1);
}
