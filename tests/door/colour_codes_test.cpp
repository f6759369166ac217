/*
 * Runs ColourText over a table of coded texts and checks the two copies it returns, one with
 * colour sequences and one without codes. The expected strings are built from E, R and the named
 * colours, so a row reads as the runs the caller gets.
 */
#include "door/colour_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_fixture.h"

namespace {

std::string E(const std::string& afterEsc) {
  return std::string(1, kEsc) + afterEsc;
}
// Closes a run before the next colour starts. The last run stays open: "plain text" ends without
// it.
const std::string R = E("[0m");
// The leading 1 marks the bright colours 8 to 15: grey is 7, white 15 and red 12.
const std::string kGrey = E("[0;37;40m"), kWhite = E("[1;37;40m"), kRed = E("[1;31;40m");

TEST(ColourText, CopiesOfEachPairAndPrefix) {
  struct Case {
    const char* why;
    std::string text;
    // Values outside the range fall back to white on black, as 20 on 9 shows.
    int16_t fg, bg;
    bool blink, colourOn, codes;
    // A closing code returns to the call's own colour, not to the pair around it: in "x~a{b{c~d"
    // the c is grey, although the blue pair is still open.
    std::string coloured, plain;
  } cases[] = {
      {"no codes", "plain text", 7, 0, false, true, true, kGrey + "plain text", "plain text"},
      {"codes off", "*^a^", 15, 0, false, true, false, kWhite + "*^a^", "*^a^"},
      {"a pair", " [^2^] x", 11, 0, false, true, true,
       E("[1;36;40m") + " [" + R + kRed + "2" + R + E("[1;36;40m") + "] x", " [2] x"},
      {"dark", "a*^b^c", 7, 0, false, true, true,
       kGrey + "a" + R + E("[0;31;40m") + "b" + R + kGrey + "c", "abc"},
      {"blinking", "a%^b^c", 7, 0, false, true, true,
       kGrey + "a" + R + kRed + E("[5;31;40m") + "b" + R + kGrey + "c", "abc"},
      {"dark and blinking", "a%*^b^c", 7, 0, false, true, true,
       kGrey + "a" + R + E("[5;31;40m") + "b" + R + kGrey + "c", "abc"},
      {"either order", "a*%^b^c", 7, 0, false, true, true,
       kGrey + "a" + R + E("[5;31;40m") + "b" + R + kGrey + "c", "abc"},
      {"a doubled prefix counts once", "**^b^", 7, 0, false, true, true,
       kGrey + "*" + R + E("[0;31;40m") + "b" + R + kGrey, "*b"},
      {"unmatched stays", "50^ off ~sale~", 15, 0, false, true, true,
       kWhite + "50^ off " + R + E("[1;34;40m") + "sale" + R + kWhite, "50^ off sale"},
      {"nested", "x~a{b{c~d", 7, 0, false, true, true,
       kGrey + "x" + R + E("[1;34;40m") + "a" + R + E("[1;33;40m") + "b" + R + kGrey + "c" + R +
           kGrey + "d",
       "xabcd"},
      {"a blinking call", "hot ~dog~ stand", 14, 1, true, true, true,
       E("[1;33;44m") + E("[5;33;44m") + "hot " + R + E("[1;34;44m") + "dog" + R + E("[1;33;44m") +
           E("[5;33;44m") + " stand",
       "hot dog stand"},
      {"a dark colour blinks in one sequence", "x", 3, 0, true, true, true, E("[5;36;40m") + "x",
       "x"},
      {"colour off: white throughout", "a ^b^", 4, 0, false, false, true,
       kWhite + "a " + R + kWhite + "b" + R + kWhite, "a b"},
      {"out of range colours", "x", 20, 9, false, true, true, kWhite + "x", "x"},
      {"empty", "", 12, 0, false, true, true, kRed, ""},
      // The plain copy drops a prefixed code character even when it has no partner.
      {"a prefixed lone code", "x*^y", 7, 0, false, true, true, kGrey + "x*^y", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ColourCopies copies = ColourText(c.text, c.fg, c.bg, c.blink, c.colourOn, c.codes);
    // Both sides go through Visible; the plain copy below is compared as it is.
    EXPECT_EQ(Visible(copies.coloured), Visible(c.coloured));
    EXPECT_EQ(copies.plain, c.plain);
  }
}

}  // namespace
