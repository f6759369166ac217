#pragma once
#include <cstdint>
#include <string_view>

// A frame of box characters on both screens, optionally filled, titled and shadowed.
void BOXIT(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t style, int16_t frameFg,
           int16_t frameBg, int16_t fillFg, int16_t fillBg, int16_t fillChar, int16_t shadowBg,
           std::string_view title, int16_t titleFg, int16_t titleBg);
