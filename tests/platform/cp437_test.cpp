/*
 * Checks the translation between the PC's code page 437 and Unicode in both directions. Whole
 * strings go to UTF-8 with bytes below 80h left alone, so colour and cursor sequences survive, and
 * single characters come back to a code or to -1. Loops over all 128 upper codes back up the
 * hand-picked cases.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437Text, UpperHalfGoesOutAsUtf8AndEverythingElseAsItIs) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // The control-byte strings are built with an explicit length of 10 because their first byte is
  // NUL, which would otherwise end the literal at once.
  const Case cases[] = {
      {"ASCII", "Hello, 1 2 3", "Hello, 1 2 3"},
      {"control bytes are not glyphs here", std::string("\x00\x01\x07\b\t\n\f\r\x1a\x7f", 10),
       std::string("\x00\x01\x07\b\t\n\f\r\x1a\x7f", 10)},
      {"an escape sequence", "\x1b[1;33;44m\x1b[24;1H\x1b[K", "\x1b[1;33;44m\x1b[24;1H\x1b[K"},
      {"a box corner, line and block", "\xDA\xC4\xDB\xFE", "\u250C\u2500\u2588\u25A0"},
      {"accents", "Jos\x82 M\x81ller", "Jos\u00E9 M\u00FCller"},
      {"colour around a bar", "\x1b[32m\xB2\xB2\xB1\x1b[0m", "\x1b[32m\u2593\u2593\u2592\x1b[0m"},
      {"no-break space", "\xFF", "\u00A0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437TextToUtf8(c.in), c.out) << c.name;
}

// Every code's UTF-8 is well formed and never holds 255, which a telnet line would have to double.
TEST(Cp437Text, EveryCodeIsOneCharacterOfValidUtf8WithoutByte255) {
  for (int code = 0x80; code < 0x100; ++code) {
    const std::string out = Cp437TextToUtf8(std::string(1, static_cast<char>(code)));
    ASSERT_GE(out.size(), 2u) << code;
    const auto lead = static_cast<uint8_t>(out[0]);
    // A lead byte from E0h up announces three bytes, a lower one two: DAh becomes U+250C, sent as
    // E2 94 8C, while 82h becomes U+00E9, sent as C3 A9.
    const size_t length = lead >= 0xE0 ? 3 : 2;
    EXPECT_EQ(out.size(), length) << code;
    for (size_t i = 1; i < out.size(); ++i) {
      EXPECT_EQ(static_cast<uint8_t>(out[i]) & 0xC0, 0x80) << code;
    }
    EXPECT_EQ(out.find('\xFF'), std::string::npos) << code;
  }
}

TEST(Cp437Text, UnicodeBackToTheCodePage) {
  // The round trip can only hold if no two upper codes share a Unicode character.
  for (int code = 0x80; code < 0x100; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(code))), code) << code;
  }
  for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(UnicodeToCp437(c), static_cast<int>(c));
  struct Case {
    char32_t c;
    int code;
  };
  const Case cases[] = {
      {U'\u00E9', 0x82},                   // e acute
      {U'\u00DF', 0xE1},                   // sharp s and beta share a code
      {U'\u2500', 0xC4}, {U'\u20AC', -1},  // euro sign
      {U'\u00E3', -1},                     // a tilde
      {U'\u263A', -1},                     // the smiley the PC draws for 01h is no key
      {U'\uFFFD', -1},   {U'\U0001F600', -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnicodeToCp437(c.c), c.code) << std::hex << static_cast<uint32_t>(c.c);
}

}  // namespace
