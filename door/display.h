#pragma once
// Text output to both screens with the in-string colour-code language.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kEsc = 27;
inline constexpr const char* kLineEnd = "\r\n";

struct ColourSequence {
  std::string foreground;  // ESC "[1;31;"
  std::string background;  // "40m"
  std::string Full() const { return foreground + background; }
};

ColourSequence AnsiColour(int16_t colour, int16_t background);
// ESC [1;31;40m -> ESC [1;31;40m ESC [5;31;40m for colours above 7, ESC [5;..m for 0 to 7.
std::string BlinkForm(const std::string& sequence, int16_t colour);
std::string StripColourPrefixes(std::string text, size_t start);

void DisplayText(std::string_view text, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
                 int16_t row, int16_t col, int16_t newline, int16_t center, int16_t caseFold,
                 int16_t codes);
void NewLines(int16_t count);
void ClearScreen(int16_t background);
void CLREOL(int16_t row, int16_t col, int16_t background);

// Sends to the caller when there is one (localMode 0); a carrier drop it causes is raised after.
void SendRemote(std::string_view text);
// Puts the local console's cursor at the output position.
void PlaceLocalCursor();
