#pragma once
// Text output to both screens with the in-string colour-code language.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/colour_codes.h"
#include "platform/local_console.h"

inline constexpr const char* kLineEnd = "\r\n";

// AnsiColourSequence with the session's colour mode.
ColourSequence AnsiColour(int16_t colour, int16_t background);

// DisplayText's arguments by name, in its order; what is left out is 0 or off.
struct ShowOptions {
  int16_t fg = 0, bg = 0;    // PC colours; the text's own, and where no code says otherwise
  bool blink = false;        // the text blinks (not the pairs inside it)
  bool bell = false;         // the caller's terminal beeps after the text
  int16_t row = 0, col = 0;  // where the text starts; 0 keeps the output position
  bool newline = false;      // a line end after the text
  bool center = false;       // the text centred on its row (when it fits)
  int16_t caseFold = 0;      // 1: upper case, -1: lower case
  bool codes = false;        // the colour-code language is read (door/colour_codes.h)
};

// Text on both screens: the caller gets it positioned and coloured (ANSI and colour on), or
// plain; the local console mirrors it when its display is on.
void Show(std::string_view text, const ShowOptions& options);
// An answer's key echoed as Show would in the echo colours; an ANSI caller is sent the key alone
// when the previous echo left his cursor there in those colours (the screens are the same).
void EchoKey(char key, int16_t fg, int16_t bg);
// The same with the arguments by position (center counts only when it is 1).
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
// Where the caller's screen is kept: the local console while it mirrors the output, else
// doorSession.screen.
LocalConsole& ScreenRecord();
