#include "platform/crc32.h"

#include <array>

namespace {

// One entry per byte value: a byte at a time instead of a bit at a time (a toss checks every
// byte of its files twice).
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320U & (0U - (c & 1U)));
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32Extend(uint32_t crc, const uint8_t* bytes, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

uint32_t Crc32Extend(uint32_t crc, std::string_view text) {
  return Crc32Extend(crc, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return Crc32Extend(0, bytes, size);
}
