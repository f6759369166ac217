#pragma once
#include <cstdint>
#include <string_view>

// Draws text in 8 x 8 letters on the local console only; attribute as a PC attribute byte. Each
// set pixel becomes fillText's first character (a full block when it is empty).
void BigText(std::string_view text, std::string_view fillText, int16_t row, int16_t col,
             uint8_t attribute);
