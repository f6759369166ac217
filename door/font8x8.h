#pragma once
// The PC text-mode character set at 8 x 8 for BigText: one byte per glyph row, top row first,
// leftmost pixel in the most significant bit.
#include <array>
#include <cstdint>

extern const std::array<std::array<uint8_t, 8>, 256> kFont8x8;
