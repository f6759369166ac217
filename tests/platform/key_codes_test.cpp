/*
 * Checks how key input becomes PC key codes on two paths, and then the CP437 glyph and colour
 * tables. On the sysop's path key numbers from the terminal go into a KeyDecoder, and Next is
 * drained after each Feed; kNone stands for an empty terminal and settles a held Escape. On the
 * caller's path raw bytes go into a CallerKeyParser together with their arrival time, and a long
 * enough pause ends a sequence. Both keep state between feeds, so the tests compare the whole
 * output of a whole input.
 */
#include "platform/key_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

TEST(KeyCodesTest, TerminalKeysBecomePcKeyCodes) {
  struct Case {
    int terminalKey, pcCode;
  };
  // Codes are either a character or a scan code times 256; 0 means no key. A terminal's meta key
  // adds 80h: 0x80 + 'x' is F8h and becomes Alt-x, but only lower-case letters are read so, since
  // 0x80 + 'X' is D8h, which can begin a UTF-8 character.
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
  // F1 to F10 have consecutive scan codes, so F10 lies seven above F3: 3Dh + 7 = 44h.
  EXPECT_EQ(kKeyF3, 0x3D00);
  EXPECT_EQ(kKeyF10, 0x4400);
}

// One Feed can release several codes, hence the inner loop until 0: for 27 followed by kUp, the
// first Feed yields nothing and the second yields 27 and then kKeyUp.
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
  // A key sequence the terminal library handed over raw is decoded, its modifiers ignored; one
  // that names no PC key is not typed into the line.
  EXPECT_EQ(Decode({27, '[', '1', ';', '5', 'A', 'b'}), (std::vector<int>{kKeyUp, 'b'}));
  EXPECT_EQ(Decode({27, '[', '2', '4', ';', '8', '0', 'R', 'b'}), (std::vector<int>{'b'}));
  // ESC O may be the start of a function key or Alt-O; the empty terminal decides for Alt-O. ESC [
  // in the next line has no such second meaning and is dropped.
  EXPECT_EQ(Decode({27, 'O', none}), (std::vector<int>{AltLetterCode('O')}));
  EXPECT_EQ(Decode({27, '[', none, 'a'}), (std::vector<int>{'a'}));
  EXPECT_EQ(Decode({27, '[', '2', terminal_key::kUp}), (std::vector<int>{kKeyUp}));
}

std::vector<int> DecodeBytes(const std::string& bytes) {
  // Suited to 7-bit bytes only: where char is signed, a byte from 80h up would become a negative
  // key. Tests with such bytes list them as ints.
  std::vector<int> keys(bytes.begin(), bytes.end());
  keys.push_back(terminal_key::kNone);
  return Decode(keys);
}

// The sysop's terminal speaks UTF-8: a whole sequence is its character's CP437 code, never a
// meta letter; bytes that make no character are read one by one, as before.
TEST(KeyCodesTest, TheSysopsUtf8BecomesCodePageKeys) {
  const int none = terminal_key::kNone;
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::vector<int> codes;
  };
  // C3h A9h is U+00E9, code 82h. Codes made from a character must not pass through PcKeyCode
  // again: E1h, the code for ß, equals 0x80 + 'a'. When a sequence breaks off, its bytes do go
  // that way, so E2h becomes Alt-b while 96h stays. E0h 80h 80h is an overlong form and EDh A0h
  // 80h a surrogate, neither of them valid UTF-8.
  const Case cases[] = {
      {"José Müller",
       {'J', 'o', 's', 0xC3, 0xA9, ' ', 'M', 0xC3, 0xBC, 'l', 'l', 'e', 'r'},
       {'J', 'o', 's', 0x82, ' ', 'M', 0x81, 'l', 'l', 'e', 'r'}},
      {"ça, three bytes and four",
       {0xC3, 0xA7, 0xE2, 0x96, 0x91, 0xF0, 0x9F, 0x98, 0x80},
       {0x87, 0xB0, kNotInCp437}},
      {"ß and ÷ are letters, not Alt-a and Alt-w", {0xC3, 0x9F, 0xC3, 0xB7}, {0xE1, 0xF6}},
      {"a lone meta letter is still Alt",
       {0x80 + 'x', none, 0x80 + 'n', 'k'},
       {kKeyAltX, kKeyAltN, 'k'}},
      {"cut short by a key",
       {0xC3, 'a', 0xE2, 0x96, terminal_key::kUp},
       {0xC3, 'a', AltLetterCode('b'), 0x96, kKeyUp}},
      {"a lone continuation byte", {0xA9, 'a'}, {0xA9, 'a'}},
      {"no character: the bytes, as PcKeyCode reads them",
       {0xE0, 0x80, 0x80, 0xED, 0xA0, 0x80},
       {0xE0, 0x80, 0x80, AltLetterCode('m'), 0xA0, 0x80}},
      {"Escape before a character", {27, 0xC3, 0xA9, none}, {27, 0x82}},
      {"a character ends a key sequence", {27, '[', '1', 0xC3, 0xA9}, {0x82}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> keys = c.keys;
    keys.push_back(none);
    EXPECT_EQ(Decode(keys), c.codes);
  }
  // The rest of a character is waited for, not ended by an empty terminal.
  KeyDecoder decoder;
  decoder.Feed(0xC3);
  EXPECT_TRUE(decoder.Utf8Pending());
  // 0 alone cannot tell "nothing typed" from "half a character"; Utf8Pending makes that
  // difference.
  EXPECT_EQ(decoder.Next(), 0);
  decoder.Feed(0xA9);
  EXPECT_FALSE(decoder.Utf8Pending());
  EXPECT_EQ(decoder.Next(), 0x82);
}

TEST(KeyCodesTest, SysopKeysInTheirCommonRawForms) {
  struct Case {
    int pcCode;  // 0: the forms name no key and are dropped
    std::vector<std::string> forms;
  };
  // Only the first number before a ~ picks the key, so 15;5~ is F5 like 15~. The numbers have
  // gaps: F5 is 15 and F6 is 17, and 16 names nothing.
  const Case cases[] = {
      {kKeyUp, {"\x1b[A", "\x1bOA", "\x1b[1;5A", "\x1b[a"}},
      {kKeyDown, {"\x1b[B", "\x1bOB", "\x1b[1;2B"}},
      {kKeyRight, {"\x1b[C", "\x1bOC", "\x1b[1;3C"}},
      {kKeyLeft, {"\x1b[D", "\x1bOD", "\x1b[1;2D", "\x1bOd"}},
      {kKeyHome, {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~", "\x1b[1;3H"}},
      {kKeyEnd, {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~", "\x1b[4;5~"}},
      {kKeyF1, {"\x1bOP", "\x1b[11~", "\x1b[1;2P", "\x1b[[A"}},
      {kKeyF2, {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
      {kKeyF3, {"\x1bOR", "\x1b[13~", "\x1b[1;2R"}},
      {kKeyF4, {"\x1bOS", "\x1b[14~"}},
      {kKeyF5, {"\x1b[15~", "\x1b[15;5~", "\x1b[[E"}},
      {kKeyF6, {"\x1b[17~"}},
      {kKeyF7, {"\x1b[18~"}},
      {kKeyF8, {"\x1b[19~"}},
      {kKeyF9, {"\x1b[20~"}},
      {kKeyF10, {"\x1b[21~", "\x1b[21^"}},
      {kKeyInsert, {"\x1b[2~"}},
      {kKeyDelete, {"\x1b[3~", "\x1b[3;5~"}},
      {kKeyPageUp, {"\x1b[5~"}},
      {kKeyPageDown, {"\x1b[6~"}},
      // A number of any length names no key (and must not overflow on the way).
      {0,
       {"\x1b[16~", "\x1b[24;80R", "\x1b[2A", "\x1b[?1h", "\x1b[ A", "\x1bOx", "\x1b[99999999~",
        "\x1b[222222222222222222222~"}},
  };
  for (const Case& c : cases) {
    for (const std::string& form : c.forms) {
      // The Escape byte is left out so that it does not reach the terminal with a failure message.
      SCOPED_TRACE(form.substr(1));
      const std::vector<int> expected =
          c.pcCode != 0 ? std::vector<int>{c.pcCode} : std::vector<int>{};
      EXPECT_EQ(DecodeBytes(form), expected);
      // The sequence ends at its final byte: what follows is typed.
      std::vector<int> followed = expected;
      followed.push_back('z');
      EXPECT_EQ(DecodeBytes(form + "z"), followed);
    }
  }
}

// The caller's bytes in timed chunks: the bytes of one chunk arrive at its millisecond.
struct TimedBytes {
  int64_t millis;
  std::string bytes;
};

// The parser belongs to the caller, so an Escape held at the end of one call is still there in the
// next.
std::vector<int> ParseCaller(CallerKeyParser& parser, const std::vector<TimedBytes>& chunks) {
  std::vector<int> out;
  for (const TimedBytes& chunk : chunks) {
    for (char byte : chunk.bytes) {
      // Without the cast a byte such as 80h would be negative where char is signed.
      const CallerKeyParser::Keys keys = parser.Feed(static_cast<uint8_t>(byte), chunk.millis);
      // The escape goes first: it is an earlier Escape, released by the byte that has now arrived,
      // and one Feed can return both.
      if (keys.escape != 0) out.push_back(keys.escape);
      if (keys.key != 0) out.push_back(keys.key);
    }
  }
  return out;
}

TEST(CallerKeyParserTest, KeySequencesAreTakenOutAndAPauseEndsThem) {
  // The pause is measured from the previous byte, and exactly gap still joins: bytes at 0, gap and
  // 2 * gap form one sequence, while gap + 1 ends it.
  const int64_t gap = CallerKeyParser::kSequenceGapMillis;
  struct Case {
    const char* name;
    std::vector<TimedBytes> chunks;
    std::vector<int> keys;
  };
  // An Escape that proves to be alone is delivered as 27, but once [ has joined it, a pause drops
  // both. Escape and a letter stay two keys here, where KeyDecoder makes them Alt.
  const Case cases[] = {
      {"text", {{0, "ab\r"}}, {'a', 'b', '\r'}},
      {"cursor keys", {{0, "\x1b[A\x1b[D\x1b[C\x1b[B"}}, {kKeyUp, kKeyLeft, kKeyRight, kKeyDown}},
      {"SS3 and a modifier", {{0, "\x1bOAx\x1b[1;5Dz"}}, {kKeyUp, 'x', kKeyLeft, 'z'}},
      {"no key: dropped whole", {{0, "a\x1b[?25hb\x1b[24;80Rc"}}, {'a', 'b', 'c'}},
      {"split, but together in time", {{0, "\x1b["}, {gap, "1;2"}, {2 * gap, "B"}}, {kKeyDown}},
      {"a lone Escape, then [ typed", {{0, "\x1b"}, {gap + 1, "[A"}}, {27, '[', 'A'}},
      {"ESC [ then a pause", {{0, "\x1b["}, {gap + 1, "A"}}, {'A'}},
      {"cut short by a pause", {{0, "\x1b[1"}, {5000, "2"}}, {'2'}},
      {"Escape and a letter at once", {{0, "\x1bx"}}, {27, 'x'}},
      {"two Escapes", {{0, "\x1b\x1b[A"}}, {27, kKeyUp}},
      {"a control byte ends a sequence", {{0, "\x1b[1\r"}}, {'\r'}},
      {"high bytes pass", {{0, "\x1b\x80\xff"}}, {27, 0x80, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerKeyParser parser;
    EXPECT_EQ(ParseCaller(parser, c.chunks), c.keys);
    EXPECT_FALSE(parser.Holding());
  }

  // An Escape is held, undecided, until the next byte.
  CallerKeyParser parser;
  EXPECT_EQ(ParseCaller(parser, {{0, "ab\x1b"}}), (std::vector<int>{'a', 'b'}));
  EXPECT_TRUE(parser.Holding());
  // Even a minute later it is this Feed that releases the Escape; the parser acts only when given
  // a byte.
  EXPECT_EQ(ParseCaller(parser, {{60000, "c"}}), (std::vector<int>{27, 'c'}));
}

TEST(KeyCodesTest, AltLettersUseThePcScanCodes) {
  // The high byte is the key's place on the keyboard, not its letter: q is 10h and a is 1Eh. Case
  // makes no difference, and anything but a letter gives 0.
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
  // The int keeps the failure message numeric; a uint8_t would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int(c.code);

  // No two codes share a glyph except the blanks at 00h and 20h.
  for (int a = 1; a < 256; ++a) {
    for (int b = a + 1; b < 256; ++b) {
      // Code 00h is already left out by starting at 1. FFh stays in, because its no-break space is
      // a different character from the blank.
      if (a == 0x20 || b == 0x20) continue;
      EXPECT_NE(Cp437ToUnicode(static_cast<uint8_t>(a)), Cp437ToUnicode(static_cast<uint8_t>(b)))
          << a << " " << b;
    }
  }
  // The space before A also ends the hex escape, which would otherwise take A as a further digit.
  EXPECT_EQ(Cp437ToUtf8("\xDA\xC4\xBF A"), "\u250C\u2500\u2510 A");
}

TEST(Cp437Test, PcColoursInTerminalOrder) {
  // The two orders swap red and blue, bits 0 and 2: PC 1 (blue) is 4, and PC 3 (binary 011) is 6
  // (110). Values with both bits alike, such as 2 and 5, stay.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(AnsiColourOfPc(pc), expected[pc]);
}

}  // namespace
