/*
 * Draws boxes with BOXIT and checks both results of each call: the cells on the local screen and
 * the bytes sent to the caller. A test picks the caller with RemoteCaller, draws, then reads the
 * screen through Drawn, Row or AttrAt and the bytes through Sent. An ANSI caller gets cursor
 * positions and colours, a plain one whole rows of text. Sent hands over what has gathered since
 * it was last called, so a test that prepares the screen with Show calls it once before the box to
 * drop those bytes.
 */
#include "door/boxit.h"

#include <string>

#include "door/display.h"
#include "platform/cp437.h"
#include "tests/support/door_fixture.h"

namespace {

class BoxitTest : public DoorTest {
 protected:
  // Rows of the local screen as the sysop sees them (CP437 shown as Unicode).
  std::string Drawn(int first, int last) const {
    // Rows are joined by a newline with none after the last, and trailing blanks do not appear:
    // four empty rows give three newlines.
    std::string out;
    for (int r = first; r <= last; ++r) out += (r > first ? "\n" : "") + Cp437ToUtf8(Row(r));
    return out;
  }
  // The colour byte is sixteen times the background plus the foreground, so yellow 14 on red 4
  // reads 0x4E.
  uint8_t AttrAt(int row, int col) const { return console.At(row, col).attr; }
};

// The width counts only the middle pieces; the two ends come on top. The pieces are strings
// because a box glyph takes three bytes in UTF-8.
std::string Line(int width, const char* left, const char* middle, const char* right) {
  std::string out = left;
  for (int i = 0; i < width; ++i) out += middle;
  return out + right;
}

// The arguments run top, left, bottom, right, frame style, frame colours, fill colours, fill
// character, shadow background, title and title colours. Columns 10 to 70 leave 59 inside.
TEST_F(BoxitTest, TheGamesBoxWithItsShadow) {
  RemoteCaller(true, true);
  BOXIT(10, 10, 20, 70, 1, 9, 0, 8, 0, 32, 0, "", 0, 0);

  const std::string pad(9, ' ');
  std::string expected = pad + Line(59, "┌", "─", "┐");
  for (int r = 11; r <= 19; ++r) expected += "\n" + pad + "│" + std::string(59, ' ') + "│";
  expected += "\n" + pad + Line(59, "└", "─", "┘");
  expected += "\n";  // the shadow is blank: it darkens what was there
  EXPECT_EQ(Drawn(10, 21), expected);

  EXPECT_EQ(AttrAt(10, 10), 0x09);
  EXPECT_EQ(AttrAt(10, 70), 0x09);
  EXPECT_EQ(AttrAt(15, 10), 0x09);
  EXPECT_EQ(AttrAt(15, 11), 0x08);
  EXPECT_EQ(AttrAt(15, 69), 0x08);
  EXPECT_EQ(AttrAt(20, 70), 0x09);
  // The shadow is two columns wide and starts one row below the top, so 71 and 72 are dark from
  // row 11 on and 73 keeps the default 0x07.
  for (int r = 11; r <= 20; ++r) {
    EXPECT_EQ(AttrAt(r, 71), 0x08) << r;
    EXPECT_EQ(AttrAt(r, 72), 0x08) << r;
    EXPECT_EQ(AttrAt(r, 73), 0x07) << r;
  }
  EXPECT_EQ(AttrAt(10, 71), 0x07);  // the top row casts no shadow
  EXPECT_EQ(AttrAt(21, 11), 0x07);
  // Below the box the shadow is shifted two columns to the right: 10 + 2 = 12 up to 70 + 2 = 72.
  for (int c = 12; c <= 72; ++c) EXPECT_EQ(AttrAt(21, c), 0x08) << c;
  EXPECT_EQ(AttrAt(21, 73), 0x07);
  EXPECT_EQ(console.Attr(), 0x08);  // left at the fill colours

  const std::string sent = Sent();
  // Colour 9 is 8 + 1, bright blue: the 8 becomes the leading 1 of the sequence, and blue is 34 in
  // ANSI.
  const std::string frame = Esc("[1;34;40m");
  const std::string topLine = Esc("[10;10f") + frame + "\xDA" + std::string(59, '\xC4') + "\xBF" +
                              Esc("[0m") + Esc("[11;10f") + frame;
  EXPECT_EQ(Visible(sent.substr(0, topLine.size())), Visible(topLine));
  // A row goes out from left to right, its two shadow cells included, before the cursor moves to
  // the next row; each change of colour is closed by a reset and gets its own position.
  const std::string row11 = Esc("[11;10f") + frame + "\xB3" + Esc("[0m") + Esc("[11;11f") +
                            Esc("[1;30;40m") + std::string(59, ' ') + Esc("[0m") + Esc("[11;70f") +
                            frame + "\xB3" + Esc("[0m") + Esc("[11;71f") + Esc("[1;30;40m") + "  " +
                            Esc("[0m") + Esc("[12;10f");
  EXPECT_NE(sent.find(row11), std::string::npos) << Visible(sent);
  // The strip below the box is the last thing sent: 61 blanks cover columns 12 to 72.
  const std::string lastShadow =
      Esc("[21;12f") + Esc("[1;30;40m") + std::string(61, ' ') + Esc("[0m");
  EXPECT_EQ(Visible(sent.substr(sent.size() - lastShadow.size())), Visible(lastShadow));
}

TEST_F(BoxitTest, ShadowDarkensWhatIsAlreadyOnTheScreen) {
  RemoteCaller(true, true);
  Show("under the sh", {.fg = 14, .row = 7, .col = 10});  // yellow, columns 10..21
  Show("!", {.fg = 12, .row = 7, .col = 22});
  Show("ow", {.fg = 14, .row = 7, .col = 23});
  Show("AB", {.fg = 3, .bg = 2, .row = 4, .col = 21});
  // Drops the bytes of the prepared text, so the search further down sees only what BOXIT sent.
  Sent();
  BOXIT(2, 5, 6, 20, 1, 15, 0, 0, 0, 32, 1, "", 0, 0);

  // Beside the box: "AB" (cyan on green) is rewritten in dark grey on blue.
  EXPECT_EQ(Row(4).substr(19, 3),
            "\xB3"
            "AB");
  // Dark grey 8 on blue 1 makes 0x18. The box ends at column 20, so its side shadow falls exactly
  // on the two letters.
  EXPECT_EQ(AttrAt(4, 21), 0x18);
  EXPECT_EQ(AttrAt(4, 22), 0x18);
  // Below it, columns 7..22 of row 7 keep their characters; the stretch takes the colour of
  // its last cell (bright red 12 -> red 4) on blue.
  EXPECT_EQ(Row(7), "         under the sh!ow");
  // The 12 of the last cell, "!" in column 22, loses its bright 8 and leaves 4; on blue that is
  // 0x14, for the yellow cells before it too.
  for (int c = 7; c <= 22; ++c) EXPECT_EQ(AttrAt(7, c), 0x14) << c;
  EXPECT_EQ(AttrAt(7, 23), 0x0E);
  EXPECT_EQ(AttrAt(7, 24), 0x0E);
  // The strip goes out as one run in one colour: three blanks for columns 7 to 9, then the
  // thirteen characters up to column 22.
  EXPECT_NE(Sent().find(Esc("[7;7f") + Esc("[0;31;44m") + "   under the sh!" + Esc("[0m")),
            std::string::npos);
  // No fill: the inside is left as it was, and the colour is back to white.
  EXPECT_EQ(console.Attr(), 0x0F);
}

// A title needs its length plus four columns, for two caps and two blanks. "Hey" takes 7 of 18 and
// leaves 11, split 5 on the left and 6 on the right.
TEST_F(BoxitTest, TitleSitsBetweenCapsWithTheOddColumnOnTheRight) {
  struct Case {
    std::string title;
    std::string top;
  };
  // W = 18 inside columns.
  const Case cases[] = {
      {"Hi", "╔══════╡ Hi ╞══════╗"},
      {"Hey", "╔═════╡ Hey ╞══════╗"},
      {"Fourteen chars", "╔╡ Fourteen chars ╞╗"},   // W - 4 still fits
      {"Fifteen chars!!", "╔══════════════════╗"},  // W - 3 is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RemoteCaller(true, true);
    console.Reset();
    BOXIT(2, 1, 4, 20, 2, 15, 1, 0, 0, 32, -1, c.title, 14, 4);
    EXPECT_EQ(Drawn(2, 4), c.top + "\n║                  ║\n╚══════════════════╝");
    EXPECT_EQ(AttrAt(2, 1), 0x1F);
    EXPECT_EQ(AttrAt(2, 20), 0x1F);
    // A title longer than 14 is dropped whole, so there are no title colours to look for.
    if (c.title.size() <= 14) {
      // The glyphs before the first blank are three bytes each. For "Hi" the blank is at byte 24,
      // so 24 / 3 + 1 gives column 9; this holds because the box starts in column 1.
      const int titleStart = static_cast<int>(c.top.find(' ') / 3) + 1;  // 3 bytes a glyph
      EXPECT_EQ(AttrAt(2, titleStart), 0x4E);
      EXPECT_EQ(AttrAt(2, titleStart + static_cast<int>(c.title.size()) + 1), 0x4E);
      EXPECT_EQ(AttrAt(2, titleStart - 1), 0x1F);
      EXPECT_EQ(AttrAt(2, titleStart + static_cast<int>(c.title.size()) + 2), 0x1F);
    }
    EXPECT_EQ(AttrAt(3, 21), 0x07);  // shadowBg -1: none
  }
}

// Styles 3 and 4 mix single and double lines. Style 0 draws no frame but still keeps its edge
// free: the box in rows 5 to 7 and columns 1 to 6 fills only row 6, columns 2 to 5.
TEST_F(BoxitTest, StylesAndTheShadowSwitch) {
  RemoteCaller(true, true);
  BOXIT(1, 1, 3, 6, 3, 7, 0, 0, 0, 32, 8, "", 0, 0);
  BOXIT(1, 11, 3, 16, 4, 7, 0, 0, 0, 32, 8, "", 0, 0);
  BOXIT(5, 1, 7, 6, 0, 7, 0, 15, 4, 0xB1, 8, "", 0, 0);
  EXPECT_EQ(Drawn(1, 8),
            "╓────╖    ╒════╕\n"
            "║    ║    │    │\n"
            "╙────╜    ╘════╛\n"
            "\n"
            "\n"
            " ▒▒▒▒\n"
            "\n"
            "");
  EXPECT_EQ(AttrAt(6, 2), 0x4F);
  EXPECT_EQ(console.Attr(), 0x4F);
  for (int r = 1; r <= 8; ++r) EXPECT_EQ(AttrAt(r, 7), 0x07) << r;  // shadowBg 8: none
}

// The caller's bytes must be the same whether the local display is on or off; only the local
// screen differs.
TEST_F(BoxitTest, APlainCallerGetsEachRowAsALineOfItsOwn) {
  for (const bool displayOn : {true, false}) {
    SCOPED_TRACE(displayOn ? "display on" : "display off");
    RemoteCaller(false, false);
    console.Reset();
    doorSession.terminal.localDisplay = displayOn ? -1 : 0;
    Show("Press a key", {.fg = 15, .row = 8, .col = 1});  // he stands after it
    Sent();
    BOXIT(2, 5, 5, 12, 1, 9, 0, 8, 0, 32, 0, "", 0, 0);

    const std::string sent = Sent();
    // The cursor stands after the prompt, so a line break comes first to keep the top edge off
    // that line. Four blanks bring each row to column 5, and no shadow is sent.
    EXPECT_EQ(Visible(sent), Visible("\r\n"
                                     "    \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF\r\n"
                                     "    \xB3      \xB3\r\n"
                                     "    \xB3      \xB3\r\n"
                                     "    \xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9\r\n"));
    // The break after the bottom edge in row 5 leaves the cursor at the start of row 6.
    EXPECT_EQ(doorSession.cursor.row, 6);
    EXPECT_EQ(doorSession.cursor.col, 1);
    EXPECT_EQ(doorSession.terminal.localMode, 0);
    EXPECT_EQ(doorSession.terminal.localDisplay, displayOn ? -1 : 0);
    if (displayOn) {
      EXPECT_EQ(Drawn(2, 5), "    ┌──────┐\n    │      │\n    │      │\n    └──────┘");
    } else {
      EXPECT_EQ(Drawn(2, 5), "\n\n\n");
    }
  }
}

TEST_F(BoxitTest, APlainCallersBoxCarriesWhatIsWrittenInsideIt) {
  RemoteCaller(false, false);
  // What the callback draws inside the given rows and columns reaches a plain caller as finished
  // rows, so the text lands between the edges instead of after the box.
  DrawForPlainCaller(1, 1, 3, 20, [] {
    BOXIT(1, 1, 3, 20, 2, 15, 0, 0, 0, 32, 8, "", 0, 0);
    Show(" @BBS:@ Night Owl", {.fg = 12, .row = 2, .col = 3, .codes = true});
  });
  EXPECT_EQ(Visible(Sent()), Visible("\xC9" + std::string(18, '\xCD') + "\xBB\r\n" +
                                     "\xBA  BBS: Night Owl  \xBA\r\n" + "\xC8" +
                                     std::string(18, '\xCD') + "\xBC\r\n"));
  EXPECT_EQ(Drawn(2, 2), "║  BBS: Night Owl  ║");

  // An ANSI caller gets the pieces at their positions, as before.
  RemoteCaller(true, true);
  DrawForPlainCaller(1, 1, 3, 20, [] { Show("x", {.fg = 12, .row = 2, .col = 3}); });
  EXPECT_EQ(Sent(), Esc("[2;3f") + Esc("[1;31;40m") + "x" + Esc("[0m"));
}

TEST_F(BoxitTest, ShadowStopsAtTheScreenEdges) {
  RemoteCaller(true, true);
  // Fills row 24 with a colour no shadow uses, so a single darkened cell there would show.
  console.PutText(24, 1, std::string(80, '='), 0x70);
  BOXIT(20, 70, 23, 79, 1, 9, 0, 8, 0, 32, 0, "", 0, 0);
  EXPECT_EQ(AttrAt(21, 80), 0x08);  // column 80 is shadowed, 81 does not exist
  EXPECT_EQ(Row(23).substr(69), "\xC0" + std::string(8, '\xC4') + "\xD9");
  EXPECT_EQ(AttrAt(23, 70), 0x09);
  // Rows 24 and 25 belong to the status line: no shadow there, and none clamped onto row 23.
  EXPECT_EQ(Row(24), std::string(80, '='));
  EXPECT_EQ(AttrAt(24, 75), 0x70);
  // The strip below would start at column 70 + 2 = 72; a position in row 23 there would mean it
  // had been moved up onto the box.
  EXPECT_EQ(Sent().find(Esc("[23;72f")), std::string::npos);
}

}  // namespace
