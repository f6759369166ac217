// The one CRC-32: the standard check value, and the running form equal to the whole.
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Crc32, GivesTheCheckValueAndRunsInPieces) {
  const std::string text = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(Crc32(bytes, text.size()), 0xCBF43926U);
  EXPECT_EQ(Crc32(bytes, 0), 0U);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(Crc32Extend(Crc32Extend(0, text.substr(0, cut)), text.substr(cut)), 0xCBF43926U);
  }
}

// The fast form against the definition, a bit at a time: every length up to a few steps of
// eight, from every alignment, and in pieces that cut the steps anywhere.
TEST(Crc32, EqualsTheBitwiseDefinitionAtEveryLengthAndAlignment) {
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 151 + 7);
  const auto bitwise = [](const uint8_t* b, size_t size) {
    uint32_t crc = 0xFFFFFFFFU;
    for (size_t i = 0; i < size; ++i) {
      crc ^= b[i];
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
  };
  for (size_t from = 0; from < 8; ++from) {
    for (size_t size = 0; from + size <= bytes.size(); ++size) {
      const uint8_t* at = bytes.data() + from;
      ASSERT_EQ(Crc32(at, size), bitwise(at, size)) << from << " " << size;
      const size_t cut = size / 3;
      ASSERT_EQ(Crc32Extend(Crc32Extend(0, at, cut), at + cut, size - cut), bitwise(at, size));
    }
  }
}
