#pragma once
// The game's screen and answer helpers over the kit.
#include <cstdint>
#include <string_view>

// Text at the current position in colour on black, codes on; a line end when lineEnd is 1.
void ShowLine(std::string_view text, int16_t colour, int16_t lineEnd = 1);
// A whole line, 180 seconds allowed ("-1" after), echoed yellow on blue.
void AskLine();
// One key, 180 seconds allowed.
void AskKey();
