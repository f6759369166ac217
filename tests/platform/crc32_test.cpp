// The one CRC-32: the standard check value, and the running form equal to the whole.
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <string>

TEST(Crc32, GivesTheCheckValueAndRunsInPieces) {
  const std::string text = "123456789";
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  EXPECT_EQ(Crc32(bytes, text.size()), 0xCBF43926U);
  EXPECT_EQ(Crc32(bytes, 0), 0U);
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_EQ(Crc32Extend(Crc32Extend(0, text.substr(0, cut)), text.substr(cut)), 0xCBF43926U);
  }
}
