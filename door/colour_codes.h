#pragma once
// DisplayText's colour-code language, a function of its inputs alone. A pair of one code
// character (~ ` @ ^ | { } for colours 9 to 15) colours the text between them; "*" just before
// the first makes that colour 8 darker, "%" makes it blink, "*%" or "%*" both. After a pair the
// call's own colour comes back. A code character without a partner stays visible.
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kEsc = 27;

struct ColourSequence {
  std::string foreground;  // ESC "[1;31;"
  std::string background;  // "40m"
  std::string Full() const { return foreground + background; }
};

// The sequence of PC colour (0 to 15; above 14 counts as 15) on background (0 to 7, else 0);
// bright white on black whatever is asked when colourOn is false.
ColourSequence AnsiColourSequence(int16_t colour, int16_t background, bool colourOn);
// ESC [1;31;40m -> ESC [1;31;40m ESC [5;31;40m for colours above 7, ESC [5;..m for 0 to 7.
std::string BlinkForm(const std::string& sequence, int16_t colour);
// Removes the prefixes with the code character after them ("*^", "%~", "*%{") from position
// start - 1 on.
std::string StripColourPrefixes(std::string text, size_t start);

// The two copies DisplayText sends.
struct ColourCopies {
  std::string coloured;  // the call's colour, then the text with each pair's sequences in it
  std::string plain;     // the text without the pairs' code characters and prefixes
};
// With codes false the text is taken as it is, after the call's colour.
ColourCopies ColourText(std::string_view text, int16_t fg, int16_t bg, bool blink, bool colourOn,
                        bool codes);
