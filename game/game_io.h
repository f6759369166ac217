#pragma once
// The game's screen and answer helpers over the kit.
#include <cstdint>
#include <string>
#include <string_view>

// The longest answer a question takes unless its field is narrower.
inline constexpr int16_t kAnswerLength = 255;

// Text at the current position in colour on black, codes on; a line end when lineEnd is 1.
void ShowLine(std::string_view text, int16_t colour, int16_t lineEnd = 1);
// A whole line of at most maxLen characters (a key past them rings the bell), 180 seconds
// allowed ("-1" after), echoed yellow on blue; returns the answer.
std::string AskLine(int16_t maxLen = kAnswerLength);
// One key, 180 seconds allowed; returns it ("-1" after the time).
std::string AskKey();
