#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

inline constexpr int16_t kNoShadow = -1;

// BOXIT's arguments by name, in its order.
struct BoxOptions {
  int16_t top = 0, left = 0, bottom = 0, right = 0;  // the frame's corners
  int16_t style = 0;  // 1 single, 2 double, 3 double sides, 4 double top and bottom; else blank
  int16_t frameFg = 0, frameBg = 0;
  int16_t fillFg = 0, fillBg = 0;  // both 0: the inside is left as it is
  int16_t fillChar = ' ';
  int16_t shadowBg = kNoShadow;  // 0 to 7: a shadow on that background, right and below
  std::string_view title = "";   // centred in the top row when it fits
  int16_t titleFg = 0, titleBg = 0;
};

// A frame of box characters on both screens, optionally filled, titled and shadowed. A caller
// without ANSI gets it as DrawForPlainCaller sends it (the shadow, only colour, is left out).
void DrawBox(const BoxOptions& box);
// The same with the arguments by position.
void BOXIT(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style, int16_t frameFg,
           int16_t frameBg, int16_t fillFg, int16_t fillBg, int16_t fillChar, int16_t shadowBg,
           std::string_view title, int16_t titleFg, int16_t titleBg);

// A caller without ANSI gets positioned texts without their positions, so a drawing made of
// them would reach him in scattered pieces. For him, draw runs on the local screen only, and
// then he is sent rows top..bottom, columns left..right of what it shows there, each row a line
// of its own; the output position moves to the start of the row below. Otherwise draw just runs.
// Calls may nest: the inner one only draws.
void DrawForPlainCaller(int top, int left, int bottom, int right,
                        const std::function<void()>& draw);
