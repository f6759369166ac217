#include "platform/key_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp437.h"

namespace {

TEST(KeyCodesTest, TerminalKeysBecomePcKeyCodes) {
  struct Case {
    int terminalKey, pcCode;
  };
  const Case cases[] = {
      {terminal_key::kUp, kKeyUp},
      {terminal_key::kDown, kKeyDown},
      {terminal_key::kLeft, kKeyLeft},
      {terminal_key::kRight, kKeyRight},
      {terminal_key::kHome, kKeyHome},
      {terminal_key::kF0 + 3, kKeyF3},
      {terminal_key::kF0 + 5, 0x3F00},
      {terminal_key::kF0 + 8, kKeyF8},
      {terminal_key::kF0 + 10, kKeyF10},
      {terminal_key::kF0 + 11, 0},
      {terminal_key::kBackspace, 8},
      {127, 8},
      {8, 8},
      {terminal_key::kEnter, 13},
      {'\n', 13},
      {'\r', 13},
      {'a', 'a'},
      {'Z', 'Z'},
      {' ', ' '},
      {'~', '~'},
      {0x80 + 'x', kKeyAltX},
      {0x80 + 'n', kKeyAltN},
      {0xC3, 0xC3},
      {0x80 + 'X', 0x80 + 'X'},  // UTF-8 lead bytes
      {0x1FF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PcKeyCode(c.terminalKey), c.pcCode) << c.terminalKey;
  EXPECT_EQ(kKeyF3, 0x3D00);
  EXPECT_EQ(kKeyF10, 0x4400);
}

std::vector<int> Decode(const std::vector<int>& terminalKeys) {
  KeyDecoder decoder;
  std::vector<int> out;
  for (int key : terminalKeys) {
    decoder.Feed(key);
    while (int code = decoder.Next()) out.push_back(code);
  }
  return out;
}

TEST(KeyCodesTest, EscapeThenALetterIsAltAndAloneIsEscape) {
  const int none = terminal_key::kNone;
  EXPECT_EQ(Decode({27, 'x'}), (std::vector<int>{kKeyAltX}));
  EXPECT_EQ(Decode({27, 'X'}), (std::vector<int>{kKeyAltX}));
  EXPECT_EQ(Decode({27, 'n'}), (std::vector<int>{kKeyAltN}));
  EXPECT_EQ(Decode({27, none}), (std::vector<int>{27}));
  EXPECT_EQ(Decode({27}), (std::vector<int>{}));  // not decided until the terminal is empty
  EXPECT_EQ(Decode({27, 27, none}), (std::vector<int>{27, 27}));
  EXPECT_EQ(Decode({27, terminal_key::kUp}), (std::vector<int>{27, kKeyUp}));
  EXPECT_EQ(Decode({27, '\r'}), (std::vector<int>{27, 13}));
  EXPECT_EQ(Decode({'h', 'i', none, terminal_key::kF0 + 9}), (std::vector<int>{'h', 'i', kKeyF9}));
  // A sequence for a key the terminal library does not know is not typed into the line.
  EXPECT_EQ(Decode({27, '[', '1', ';', '5', 'A', 'b'}), (std::vector<int>{'b'}));
  EXPECT_EQ(Decode({27, '[', none, 'a'}), (std::vector<int>{'a'}));
  EXPECT_EQ(Decode({27, '[', '2', terminal_key::kUp}), (std::vector<int>{kKeyUp}));
}

TEST(KeyCodesTest, AltLettersUseThePcScanCodes) {
  EXPECT_EQ(AltLetterCode('x'), 0x2D00);
  EXPECT_EQ(AltLetterCode('N'), 0x3100);
  EXPECT_EQ(AltLetterCode('q'), 0x1000);
  EXPECT_EQ(AltLetterCode('a'), 0x1E00);
  EXPECT_EQ(AltLetterCode('m'), 0x3200);
  EXPECT_EQ(AltLetterCode('1'), 0);
}

TEST(Cp437Test, EveryCodeHasTheGlyphThePcShows) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x1B, U'\u2190'}, {0x20, U' '},      {'A', U'A'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x84, U'\u00E4'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xBF, U'\u2510'}, {0xC0, U'\u2514'}, {0xC4, U'\u2500'}, {0xD9, U'\u2518'}, {0xDA, U'\u250C'},
      {0xDB, U'\u2588'}, {0xCD, U'\u2550'}, {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xFE, U'\u25A0'},
      {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);

  // No two codes share a glyph except the blanks at 00h and 20h.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      if (a == 0x20 || b == 0x20) continue;
      EXPECT_NE(Cp437ToUnicode(static_cast<uint8_t>(a)), Cp437ToUnicode(static_cast<uint8_t>(b)))
          << a << " " << b;
    }
  }
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF A"), "\u250C\u2500\u2510 A");
}

TEST(Cp437Test, PcColoursInTerminalOrder) {
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(AnsiColourOfPc(pc), expected[pc]);
}

}  // namespace
