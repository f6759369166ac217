#include "serial/caller_charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kSub = static_cast<char>(kNotInCp437);

TEST(TextForCaller, Cp437CallerGetsTheDoorsBytesAndUtf8CallerTheirCharacters) {
  const std::string text = "\x1b[1;37m\xC9\xCD\xBB Caf\x82 \xFE\r\n";
  EXPECT_EQ(TextForCaller(text, Charset::Cp437), text);
  EXPECT_EQ(TextForCaller(text, Charset::Utf8),
            "\x1b[1;37m\u2554\u2550\u2557 Caf\u00E9 \u25A0\r\n");
}

// What the caller's bytes give as keys. Each case is fed in one piece, then byte by byte at the
// same moment; a sequence's bytes arrive together either way.
struct KeyCase {
  const char* name;
  std::string in;
  std::string forCp437;  // keys on a CP437 caller's line
  std::string forUtf8;   // keys on a UTF-8 caller's line
};

const KeyCase kKeyCases[] = {
    {"ASCII", "Abc 1\r", "Abc 1\r", "Abc 1\r"},
    {"two-byte letters", "Caf\xC3\xA9 M\xC3\xBC", "Caf\x82 M\x81", "Caf\x82 M\x81"},
    {"three-byte line and block", "\xE2\x94\x80\xE2\x96\x88", "\xC4\xDB", "\xC4\xDB"},
    {"sharp s", "\xC3\x9F", "\xE1", "\xE1"},
    {"a character the code page lacks",
     "a\xE2\x82\xAC"
     "b",
     "a" + std::string(1, kSub) + "b", "a" + std::string(1, kSub) + "b"},
    {"four bytes, beyond the plane", "\xF0\x9F\x98\x80", std::string(1, kSub),
     std::string(1, kSub)},
    {"a lone byte is the code page's", "\x82\x81", "\x82\x81", ""},
    {"a lead byte followed by text",
     "\xC3"
     "a",
     "\xC3"
     "a",
     "a"},
    {"a sequence broken by a new one", "\xE2\x94\xC3\xA9", "\xE2\x94\x82", "\x82"},
    {"overlong forms are broken", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF", ""},
    {"surrogates are broken", "\xED\xA0\x80", "\xED\xA0\x80", ""},
    {"bytes never in UTF-8", "\xFE\xFF", "\xFE\xFF", ""},
    {"an escape sequence passes", "\x1b[A\x1b[24;1R", "\x1b[A\x1b[24;1R", "\x1b[A\x1b[24;1R"},
    {"a cut-short sequence waits for more", "x\xE2\x94", "x", "x"},
};

TEST(Utf8Keys, CompleteSequencesBecomeCodePageKeysOnEveryLine) {
  for (const KeyCase& c : kKeyCases) {
    for (Charset charset : {Charset::Cp437, Charset::Utf8}) {
      const std::string& want = charset == Charset::Cp437 ? c.forCp437 : c.forUtf8;
      Utf8Keys whole;
      std::string got;
      whole.Feed(c.in, 1000, charset, got);
      EXPECT_EQ(got, want) << c.name << (charset == Charset::Utf8 ? " (UTF-8)" : " (CP437)");
      Utf8Keys split;
      std::string bytewise;
      for (char b : c.in) split.Feed(std::string_view(&b, 1), 1000, charset, bytewise);
      EXPECT_EQ(bytewise, want) << c.name << " (byte by byte)";
    }
  }
}

// The time between two bytes decides whether a lead byte began a sequence or was a key of its
// own: a CP437 caller typing "\xC3" and then "\xA9" a moment later typed two keys.
TEST(Utf8Keys, APauseEndsWhatWasHeld) {
  struct Case {
    const char* name;
    Charset charset;
    int64_t gap;
    std::string keys;
  } cases[] = {
      {"together", Charset::Cp437, 5, "\x82"},
      // A slow link's halves are still one letter (a name typed over a modem).
      {"a slow link, UTF-8", Charset::Utf8, 300, "\x82"},
      {"a slow link, CP437", Charset::Cp437, 1200, "\x82"},
      {"at the limit", Charset::Utf8, Utf8Keys::kGapMillis, "\x82"},
      {"CP437 keys apart", Charset::Cp437, Utf8Keys::kGapMillis + 1, "\xC3\xA9"},
      {"UTF-8 halves apart", Charset::Utf8, Utf8Keys::kGapMillis + 1, ""},
  };
  for (const Case& c : cases) {
    Utf8Keys keys;
    std::string got;
    keys.Feed("\xC3", 1000, c.charset, got);
    EXPECT_TRUE(keys.Holding()) << c.name;
    keys.Feed("\xA9", 1000 + c.gap, c.charset, got);
    EXPECT_EQ(got, c.keys) << c.name;
    EXPECT_FALSE(keys.Holding()) << c.name;
  }
}

TEST(Utf8Keys, ResetForgetsASequenceBegun) {
  Utf8Keys keys;
  std::string got;
  keys.Feed("\xE2\x94", 0, Charset::Cp437, got);
  keys.Reset();
  keys.Feed("\x80z", 0, Charset::Cp437, got);
  EXPECT_EQ(got, "\x80z");
}

}  // namespace
