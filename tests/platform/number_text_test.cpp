/*
 * Checks the helpers that turn text into numbers and back, and those that pad, trim and change
 * case. No state is shared: a test walks a table or makes single calls. Int16Value and Int32Value
 * are given raw text, so reading the leading number, rounding and clamping show in one result.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NumberTextTest, NumericValueReadsTheLeadingNumber) {
  struct Case {
    std::string text;
    double value;
  };
  // Leading blanks are skipped, but a tab or a blank after the sign ends the reading, so " - 5"
  // gives 0. An exponent or a comma ends it too: "1e3" and "1,000" both give 1.
  const Case cases[] = {
      {"80", 80},  {"  42", 42},        {"-3", -3},   {"+7", 7}, {"12abc", 12}, {"3.75", 3.75},
      {".5", 0.5}, {"-0.25xyz", -0.25}, {"abc", 0},   {"", 0},   {"-", 0},      {" - 5", 0},
      {"7 8", 7},  {"1e3", 1},          {"0042", 42}, {"2.", 2}, {"1,000", 1},  {"\t5", 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberTextTest, WholeNumbersRoundHalvesToEven) {
  struct Case {
    double value;
    int64_t rounded;
  };
  // A half goes to the even neighbour: 2.5 to 2, 3.5 to 4. 1e30 does not fit int64_t and comes
  // back as the cap instead.
  const Case cases[] = {{0.5, 0},  {1.5, 2},   {2.5, 2},   {3.5, 4},
                        {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.49, 2},
                        {2.51, 3}, {-2.6, -3}, {7, 7},     {1e30, 9000000000000000000}};
  for (const Case& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;

  EXPECT_EQ(Int16Value(" 2.5"), 2);
  EXPECT_EQ(Int16Value("3.5 points"), 4);
  // Out of range stops at the nearest int16_t limit instead of wrapping.
  EXPECT_EQ(Int16Value("99999"), 32767);
  EXPECT_EQ(Int16Value("-99999"), -32768);
  EXPECT_EQ(Int32Value("86399"), 86399);
  EXPECT_EQ(Int32Value("x"), 0);
}

TEST(NumberTextTest, NumberTextHasALeadingBlankUnlessNegative) {
  EXPECT_EQ(NumberText(80), " 80");
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(-3), "-3");
  EXPECT_EQ(NumberText(-32768), "-32768");
  EXPECT_EQ(PlainNumber(80), "80");
  EXPECT_EQ(PlainNumber(-3), "-3");
}

TEST(NumberTextTest, FixedFieldsTrimsAndCase) {
  EXPECT_EQ(FixedField("DUMMY1", 10), "DUMMY1    ");
  EXPECT_EQ(FixedField("ABCDEFGHIJKL", 4), "ABCD");
  EXPECT_EQ(FixedField("", 3), "   ");
  EXPECT_EQ(FixedField("abc", 0), "");

  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("    "), "");

  // Only a-z change: CP437 letters such as 84h are left as they are.
  EXPECT_EQ(UpperCase("The Ring \x84z1"), "THE RING \x84Z1");
  EXPECT_EQ(LowerCase("The RING \x8EZ1"), "the ring \x8Ez1");
}

}  // namespace
