/*
 * Checks, for each kind of session, what the display calls send to the caller and what they draw
 * on the local console. A test picks the session with RemoteCaller (ANSI with colour, ANSI without
 * it, or plain) or LocalSession, makes its display call, and compares the bytes from Sent with the
 * console's cells and with doorSession.cursor. Sent hands over what has gathered since the last
 * look, so a bare Sent() between two calls throws away bytes that do not matter. The cursor is
 * shared state: a call without a position goes on where the one before it stopped.
 */
#include "door/display.h"

#include <string>

#include "tests/support/door_fixture.h"

namespace {

// Closes the text of a Show to an ANSI caller, with colour or without it; a plain caller is not
// sent it.
const std::string kReset = Esc("[0m");

class DisplayTest : public DoorTest {
 protected:
  // Foreground | background << 4 | blink, as the console stores a cell's colour.
  uint8_t AttrAt(int row, int col) const { return console.At(row, col).attr; }
};

// The two ^ colour what stands between them and are not printed themselves. The row comes from the
// cursor, set to 5 here, and the column is 1. Colour 11 is 8 + 3: the 8 becomes the bright "1;",
// and the console's 3, cyan, is 36 in an ANSI sequence.
TEST_F(DisplayTest, PairColoursTheEnclosedTextForAnAnsiColourCaller) {
  RemoteCaller(true, true);
  doorSession.cursor.row = 5;
  Show(" [^2^] Wrestle!", {.fg = 11, .newline = true, .codes = true});
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[5;1f") + Esc("[1;36;40m") + " [" + Esc("[0m") + Esc("[1;31;40m") + "2" +
                    Esc("[0m") + Esc("[1;36;40m") + "] Wrestle!" + Esc("[0m") + "\r\n"));
  // The line end counts as a move to column 1 of the next row, 5 to 6.
  EXPECT_EQ(doorSession.cursor.row, 6);
  EXPECT_EQ(doorSession.cursor.col, 1);
  EXPECT_EQ(Row(5), " [2] Wrestle!");
  EXPECT_EQ(console.At(5, 3).ch, '2');
  EXPECT_EQ(console.At(5, 3).attr, 0x0C);
  EXPECT_EQ(console.At(5, 2).attr, 0x0B);
}

// DisplayText, the form by position, is Show: blink, bell, the line end and the codes are on at any
// value but 0, the centring only at 1.
TEST_F(DisplayTest, TheFormByPositionIsShowWithTheSameOptions) {
  struct Case {
    int16_t blink, bell, newline, center, codes;
    ShowOptions named;
  };
  // The value 2 separates the two rules: as bell it switches the option on, as center it does not,
  // so the named form of the first case leaves .center out.
  const Case cases[] = {
      {-1,
       2,
       -1,
       2,
       -1,
       {.fg = 14,
        .bg = 1,
        .blink = true,
        .bell = true,
        .row = 4,
        .col = 2,
        .newline = true,
        .caseFold = 1,
        .codes = true}},
      {0, 0, 0, 1, 0, {.fg = 14, .bg = 1, .row = 4, .col = 2, .center = true, .caseFold = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.center);
    RemoteCaller(true, true);
    DisplayText("hot ~dog~", 14, 1, c.blink, c.bell, 4, 2, c.newline, c.center, 1, c.codes);
    // Kept before the second call, because Sent empties what it returns and the row is about to be
    // drawn again.
    const std::string byPosition = Sent();
    const std::string row = Row(4);
    RemoteCaller(true, true);
    Show("hot ~dog~", c.named);
    EXPECT_EQ(Visible(Sent()), Visible(byPosition));
    EXPECT_EQ(Row(4), row);
  }
}

// A plain terminal gets no escape sequence of any kind, not even the position, so the text starts
// wherever its cursor stands. The local screen still honours row 5.
TEST_F(DisplayTest, PlainCallerGetsTheTextWithoutCodes) {
  RemoteCaller(false, false);
  doorSession.cursor.row = 5;
  Show(" [^2^] Wrestle!", {.fg = 11, .newline = true, .codes = true});
  EXPECT_EQ(Visible(Sent()), Visible(" [2] Wrestle!\r\n"));
  EXPECT_EQ(Row(5), " [2] Wrestle!");
  EXPECT_EQ(doorSession.cursor.row, 6);
}

// The closing } is the last character, yet the base colour is sent once more before the final
// reset, although no text is left to carry it. The exact byte order matters here: reset, base
// colour, reset, line end.
TEST_F(DisplayTest, BaseColourIsSentAgainAfterAClosingPairAtTheEnd) {
  RemoteCaller(true, true);
  Show("Commentator : } Man is he UGLY! }",
       {.fg = 8, .row = 2, .col = 1, .newline = true, .codes = true});
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[2;1f") + Esc("[1;30;40m") + "Commentator : " + kReset + Esc("[1;37;40m") +
                    " Man is he UGLY! " + kReset + Esc("[1;30;40m") + kReset + "\r\n"));
  EXPECT_EQ(console.RowText(2).substr(0, 32), "Commentator :  Man is he UGLY!  ");
  // "Commentator : " fills columns 1 to 14. The 17 enclosed characters, with the blank at either
  // end, fill 15 to 31, so these three cells sit on the borders of the pair.
  EXPECT_EQ(AttrAt(2, 14), 0x08);
  EXPECT_EQ(AttrAt(2, 15), 0x0F);
  EXPECT_EQ(AttrAt(2, 31), 0x0F);

  RemoteCaller(false, false);
  Show("Commentator : } Man is he UGLY! }",
       {.fg = 8, .row = 2, .col = 1, .newline = true, .codes = true});
  EXPECT_EQ(Visible(Sent()), Visible("Commentator :  Man is he UGLY! \r\n"));
}

// A * before the opening mark selects the dark form of the pair's colour and a % makes it blink.
// The two may stand in either order, and neither is printed.
TEST_F(DisplayTest, PrefixesSelectTheDarkColourAndBlinking) {
  struct Case {
    std::string text;
    std::string enclosedSequence;
    uint8_t enclosedAttr;
  };
  // For ^ the colour is 12, bright red. With * it drops to 4, with % it becomes 0x80 + 12 = 0x8C,
  // and with both it is 0x80 + 4 = 0x84. Bright and blinking takes two sequences, first "1;" and
  // then "5;"; dark and blinking takes the "5;" one alone.
  const Case cases[] = {
      {"a*^b^c", Esc("[0;31;40m"), 0x04},  {"a%^b^c", Esc("[1;31;40m") + Esc("[5;31;40m"), 0x8C},
      {"a%*^b^c", Esc("[5;31;40m"), 0x84}, {"a*%^b^c", Esc("[5;31;40m"), 0x84},
      {"a*~b~c", Esc("[0;34;40m"), 0x01},  {"a%}b}c", Esc("[1;37;40m") + Esc("[5;37;40m"), 0x8F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RemoteCaller(true, true);
    // Clears the cells of the case before, so that the text and colours read below come from this
    // case.
    console.Reset();
    Show(c.text, {.fg = 7, .row = 3, .col = 1, .codes = true});
    EXPECT_EQ(Visible(Sent()),
              Visible(Esc("[3;1f") + Esc("[0;37;40m") + "a" + kReset + c.enclosedSequence + "b" +
                      kReset + Esc("[0;37;40m") + "c" + kReset));
    EXPECT_EQ(Row(3), "abc");
    EXPECT_EQ(AttrAt(3, 1), 0x07);
    EXPECT_EQ(AttrAt(3, 2), c.enclosedAttr);
    EXPECT_EQ(AttrAt(3, 3), 0x07);
    EXPECT_EQ(doorSession.cursor.col, 4);  // the plain copy's length

    // Without colour the codes are still taken out of the text, but they produce no sequences:
    // only the position and the final reset remain.
    RemoteCaller(true, false);
    Show(c.text, {.fg = 7, .row = 3, .col = 1, .codes = true});
    EXPECT_EQ(Visible(Sent()), Visible(Esc("[3;1f") + "abc" + kReset));
  }
}

// The blink option belongs to the base colour. After the pair both base sequences must be sent
// again, since the reset that ended the pair also switched blinking off.
TEST_F(DisplayTest, BlinkingCallUsesTheBlinkFormForTheTextAndAfterEachPair) {
  RemoteCaller(true, true);
  Show("hot ~dog~ stand", {.fg = 14, .bg = 1, .blink = true, .row = 4, .col = 2, .codes = true});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[4;2f") + Esc("[1;33;44m") + Esc("[5;33;44m") + "hot " +
                                     kReset + Esc("[1;34;44m") + "dog" + kReset + Esc("[1;33;44m") +
                                     Esc("[5;33;44m") + " stand" + kReset));
  EXPECT_EQ(Row(4), " hot dog stand");
  // 0x9E is blink 0x80, background 1 as 0x10 and foreground 14 as 0x0E. "hot " covers columns 2 to
  // 5, "dog" 6 to 8, and " stand" starts at 9.
  EXPECT_EQ(AttrAt(4, 2), 0x9E);
  EXPECT_EQ(AttrAt(4, 6), 0x19);  // the pair itself does not blink
  EXPECT_EQ(AttrAt(4, 9), 0x9E);

  // A dark colour blinks with a single sequence.
  Show("x", {.fg = 3, .blink = true, .row = 5, .col = 1});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[5;1f") + Esc("[5;36;40m") + "x" + kReset));
  EXPECT_EQ(AttrAt(5, 1), 0x83);
}

// The colours are not stacked. The { pair opens inside the ~ pair, and when it closes, "c" gets
// the base colour 7 and not the blue of the ~ pair that is still open. The second ~ then closes
// its own pair and the base colour is sent again for "d".
TEST_F(DisplayTest, NestedPairReturnsToTheBaseColourAfterIt) {
  RemoteCaller(true, true);
  Show("x~a{b{c~d", {.fg = 7, .row = 1, .col = 1, .codes = true});
  const std::string base = Esc("[0;37;40m");
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[1;1f") + base + "x" + kReset + Esc("[1;34;40m") + "a" + kReset +
                    Esc("[1;33;40m") + "b" + kReset + base + "c" + kReset + base + "d" + kReset));
  EXPECT_EQ(Row(1), "xabcd");
  EXPECT_EQ(AttrAt(1, 2), 0x09);
  EXPECT_EQ(AttrAt(1, 3), 0x0E);
  EXPECT_EQ(AttrAt(1, 4), 0x07);
}

// A mark with no partner later in the text is ordinary text. The lone ^ is printed in the base
// colour, and the ~ pair after it works as usual.
TEST_F(DisplayTest, UnmatchedCodeCharacterStaysVisibleOnBothCopies) {
  RemoteCaller(true, true);
  Show("50^ off ~sale~", {.fg = 15, .row = 6, .col = 1, .codes = true});
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[6;1f") + Esc("[1;37;40m") + "50^ off " + kReset + Esc("[1;34;40m") +
                    "sale" + kReset + Esc("[1;37;40m") + kReset));
  EXPECT_EQ(Row(6), "50^ off sale");

  RemoteCaller(false, false);
  Show("50^ off ~sale~", {.fg = 15, .row = 6, .col = 1, .codes = true});
  EXPECT_EQ(Sent(), "50^ off sale");

  // With codes off nothing is interpreted.
  Show("*^a^", {.fg = 15, .row = 6, .col = 1});
  EXPECT_EQ(Sent(), "*^a^");
}

// An empty text is a way to position the cursor: an ANSI caller gets the position, the colour if
// it has any, and the reset. What the row already shows must stay.
TEST_F(DisplayTest, EmptyTextOnlyMovesTheCursor) {
  RemoteCaller(true, true);
  console.PutText(7, 1, "keep this row", 0x0A);
  Show("", {.fg = 15, .row = 7, .col = 12});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[7;12f") + Esc("[1;37;40m") + kReset));
  EXPECT_EQ(Row(7), "keep this row");
  EXPECT_EQ(console.CursorRow(), 7);
  EXPECT_EQ(console.CursorCol(), 12);
  // The local console keeps the colour of the call as its current one, even though no cell was
  // written.
  EXPECT_EQ(console.Attr(), 0x0F);

  RemoteCaller(true, false);
  Show("", {.fg = 15, .row = 9, .col = 3});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[9;3f") + kReset));

  // A plain caller gets nothing at all: there is no positioning for it.
  RemoteCaller(false, false);
  Show("", {.fg = 15, .row = 9, .col = 3});
  EXPECT_EQ(Sent(), "");
}

// The expected columns equal (80 - length) / 2 rounded down, but at least 1: a length of 21 gives
// 29, while 79 and 80 both give 0 and so 1.
TEST_F(DisplayTest, CentringUsesThePlainLength) {
  struct Case {
    std::string text;
    int16_t codes;
    int16_t expectedCol;
  };
  const Case cases[] = {
      {std::string(20, 'c'), 0, 30},
      {"~" + std::string(20, 'c') + "~", 1, 30},  // codes do not count
      {std::string(79, 'c'), 0, 1},
      {std::string(80, 'c'), 0, 1},
      {std::string(21, 'c'), 0, 29},
      {std::string(81, 'c'), 0, 5},  // too long: stays where it was put
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    RemoteCaller(true, false);
    console.Reset();
    Show(c.text, {.fg = 15, .row = 8, .col = 5, .center = true, .codes = c.codes != 0});
    const std::string sent = Sent();
    // The text is all "c", so the first "f" in the bytes is the one that ends the position
    // sequence.
    EXPECT_EQ(sent.substr(0, sent.find('f') + 1), Esc("[8;" + std::to_string(c.expectedCol) + "f"));
    EXPECT_EQ(console.At(8, c.expectedCol).ch, 'c');
    EXPECT_EQ(console.At(8, c.expectedCol - 1).ch, ' ');
  }
  EXPECT_EQ(doorSession.cursor.col, 80);  // 5 + 81 stops at 80
}

// Rows are held to 1 to 23 and columns to 1 to 80, so row 30 lands on 23 and leaves row 24
// untouched. A row or column that is not given keeps the cursor's own.
TEST_F(DisplayTest, PositionsAreClampedAndZeroContinues) {
  RemoteCaller(true, false);
  Show("low", {.fg = 15, .row = 30, .col = 5});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[23;5f") + "low" + kReset));
  EXPECT_EQ(Row(23), "    low");
  EXPECT_EQ(Row(24), "");

  Show("0123456789", {.fg = 15, .row = 4, .col = 5});
  Sent();
  // Ten characters from column 5 leave the cursor at 15, so "abc" follows there and ends at 18.
  Show("abc", {.fg = 15});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[4;15f") + "abc" + kReset));
  EXPECT_EQ(Row(4), "    0123456789abc");
  EXPECT_EQ(doorSession.cursor.col, 18);

  Show("edge", {.fg = 15, .row = -3, .col = 99});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[1;80f") + "edge" + kReset));
  EXPECT_EQ(doorSession.cursor.row, 1);
  // The column after "edge" would be 84; it stays at the limit of 80.
  EXPECT_EQ(doorSession.cursor.col, 80);
}

// A caseFold of 1 gives capitals and -1 small letters, on both screens. The bell goes out after
// the reset, as the last byte.
TEST_F(DisplayTest, CaseFoldingAndBellAffectOnlyWhatTheyShould) {
  RemoteCaller(true, false);
  Show("Mixed Case", {.fg = 15, .bell = true, .row = 2, .col = 1, .caseFold = 1});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[2;1f") + "MIXED CASE" + kReset + "\a"));
  EXPECT_EQ(Row(2), "MIXED CASE");
  EXPECT_EQ(console.Beeps(), 0u);  // the bell is for the caller only
  Show("Mixed Case", {.fg = 15, .row = 2, .col = 1, .caseFold = -1});
  EXPECT_EQ(Visible(Sent()), Visible(Esc("[2;1f") + "mixed case" + kReset));
}

// Locally the codes still colour the screen, and the line end still moves the cursor, but not a
// byte goes to the line, the bell included.
TEST_F(DisplayTest, LocalSessionWritesOnlyTheLocalScreen) {
  LocalSession();
  Show("^only^ here", {.fg = 7, .bell = true, .row = 3, .col = 3, .newline = true, .codes = true});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Row(3), "  only here");
  EXPECT_EQ(AttrAt(3, 3), 0x0C);
  EXPECT_EQ(doorSession.cursor.row, 4);

  // With the local display off as well, the text appears nowhere.
  doorSession.terminal.localDisplay = 0;
  Show("hidden", {.fg = 7, .row = 5, .col = 1});
  EXPECT_EQ(Row(5), "");
}

// The background is taken modulo 8: 12 gives 4, 17 gives 1, 26 gives 2 and 40 gives 0. The cell's
// colour is that value << 4 with white, 0x0F, in front. The sequence uses ANSI's own order, where
// 4 is 41 and 1 is 44.
TEST_F(DisplayTest, ClearScreenReducesTheBackground) {
  struct Case {
    int16_t background;
    std::string sequence;
    uint8_t attr;
  };
  const Case cases[] = {
      {12, "[1;37;41m", 0x4F}, {40, "[1;37;40m", 0x0F}, {3, "[1;37;46m", 0x3F},
      {17, "[1;37;44m", 0x1F}, {26, "[1;37;42m", 0x2F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    RemoteCaller(true, true);
    console.Reset();
    console.PutText(5, 1, "old text", 0x07);
    // Away from the top left corner, so that the checks below show that clearing moves the cursor
    // there.
    doorSession.cursor.row = 9;
    doorSession.cursor.col = 9;
    ClearScreen(c.background);
    EXPECT_EQ(Visible(Sent()), Visible(Esc(c.sequence) + Esc("[2J")));
    EXPECT_EQ(Row(5), "");
    EXPECT_EQ(AttrAt(1, 1), c.attr);
    EXPECT_EQ(AttrAt(23, 80), c.attr);
    EXPECT_EQ(doorSession.cursor.row, 1);
    EXPECT_EQ(doorSession.cursor.col, 1);
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorCol(), 1);
  }

  RemoteCaller(false, false);
  console.PutText(5, 1, "old text", 0x07);
  ClearScreen(4);
  // A plain caller's screen is cleared by a form feed instead of a sequence.
  EXPECT_EQ(Sent(), "\f");
  EXPECT_EQ(Row(5), "");
}

// The caller gets the position, the background colour, the erase, and the position again. The
// cursor ends where the erased part begins, and not at its old place, 12 and 7.
TEST_F(DisplayTest, ClearToEndOfLineOnBothScreens) {
  RemoteCaller(true, true);
  console.PutText(5, 1, std::string(80, '#'), 0x0A);
  doorSession.cursor.row = 12;
  doorSession.cursor.col = 7;
  CLREOL(5, 10, 1);
  const std::string position = Esc("[5;10f") + Esc("[0;30;40m") + kReset;
  EXPECT_EQ(Visible(Sent()), Visible(position + Esc("[1;37;44m") + Esc("[0K") + position));
  // Of the 80 marks the first nine are left: the erase includes column 10 itself.
  EXPECT_EQ(Row(5), "#########");
  EXPECT_EQ(AttrAt(5, 9), 0x0A);
  EXPECT_EQ(AttrAt(5, 10), 0x1F);
  EXPECT_EQ(AttrAt(5, 80), 0x1F);
  EXPECT_EQ(doorSession.cursor.row, 5);
  EXPECT_EQ(doorSession.cursor.col, 10);
  EXPECT_EQ(console.CursorCol(), 10);

  // Unlike Show, CLREOL does not pull a bad position into range. It ignores the call, and neither
  // screen nor cursor changes.
  for (auto [row, col] : {std::pair{0, 1}, {24, 1}, {5, 0}, {5, 81}}) {
    CLREOL(static_cast<int16_t>(row), static_cast<int16_t>(col), 0);
    EXPECT_EQ(Sent(), "") << row << "," << col;
  }
  EXPECT_EQ(Row(5), "#########");
  EXPECT_EQ(doorSession.cursor.col, 10);

  // A plain caller's terminal would print an erase sequence; only the local line is cleared.
  RemoteCaller(false, false);
  CLREOL(5, 5, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Row(5), "####");

  // Locally the sequence alone clears the line.
  LocalSession();
  CLREOL(5, 3, 0);
  EXPECT_EQ(Row(5), "##");
  EXPECT_EQ(Sent(), "");
}

// At row 23 the cursor can go no further down, and the caller gets one line end more than was
// asked for, unless the last input was a bare Enter.
TEST_F(DisplayTest, NewLinesStopAtRow23WithAnExtraLineEndForTheCaller) {
  RemoteCaller(true, true);
  Show("bottom", {.fg = 15, .row = 23, .col = 1});
  Sent();
  doorSession.input.lastInput = "";
  NewLines(1);
  EXPECT_EQ(Visible(Sent()), Visible("\r\n\r\n"));
  EXPECT_EQ(doorSession.cursor.row, 23);
  EXPECT_EQ(doorSession.cursor.col, 1);
  EXPECT_EQ(Row(22), "bottom");  // the local screen scrolled once
  EXPECT_EQ(Row(23), "");

  // After an answer that was a bare Enter the caller's terminal has already moved.
  doorSession.input.lastInput = "\r";
  NewLines(1);
  EXPECT_EQ(Visible(Sent()), Visible("\r\n"));

  doorSession.cursor.row = 21;
  doorSession.input.lastInput = "y";
  NewLines(3);
  // Three lines from row 21 reach 23 and stop there. The caller gets the three line ends and a
  // single extra one, not one for each line past the end.
  EXPECT_EQ(Visible(Sent()), Visible("\r\n\r\n\r\n\r\n"));
  EXPECT_EQ(doorSession.cursor.row, 23);

  // A count of zero or less is no request: nothing is sent and the cursor stays, its column
  // included.
  doorSession.cursor.row = 4;
  doorSession.cursor.col = 9;
  NewLines(0);
  NewLines(-1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(doorSession.cursor.row, 4);
  EXPECT_EQ(doorSession.cursor.col, 9);
}

}  // namespace
