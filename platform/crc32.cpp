#include "platform/crc32.h"

#include <array>

namespace {

// Eight tables, eight bytes a step: a toss checks every byte of its files twice, and a byte at a
// time was a third of its time. Table k gives a byte's effect k bytes further on.
using Table = std::array<uint32_t, 256>;

constexpr std::array<Table, 8> MakeTables() {
  std::array<Table, 8> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320U & (0U - (c & 1U)));
    t[0][n] = c;
  }
  for (size_t k = 1; k < 8; ++k) {
    for (size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFFU];
  }
  return t;
}

constexpr std::array<Table, 8> kTables = MakeTables();

// Four bytes as a little-endian word, whatever the machine's order.
uint32_t Word(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

uint32_t Crc32Extend(uint32_t crc, const uint8_t* bytes, size_t size) {
  const std::array<Table, 8>& t = kTables;
  crc = ~crc;
  for (; size >= 8; bytes += 8, size -= 8) {
    const uint32_t lo = crc ^ Word(bytes), hi = Word(bytes + 4);
    crc = t[7][lo & 0xFFU] ^ t[6][(lo >> 8) & 0xFFU] ^ t[5][(lo >> 16) & 0xFFU] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFFU] ^ t[2][(hi >> 8) & 0xFFU] ^ t[1][(hi >> 16) & 0xFFU] ^ t[0][hi >> 24];
  }
  for (size_t i = 0; i < size; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

uint32_t Crc32Extend(uint32_t crc, std::string_view text) {
  return Crc32Extend(crc, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return Crc32Extend(0, bytes, size);
}
