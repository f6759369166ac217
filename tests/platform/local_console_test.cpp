#include "platform/local_console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string E(const std::string& afterEsc) {
  return "\x1b" + afterEsc;
}

std::string Trimmed(const LocalConsole& console, int row) {
  std::string text = console.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST(LocalConsoleTest, ColourSequencesSetThePcAttribute) {
  struct Case {
    std::string sequence;
    uint8_t attr;
  };
  const Case cases[] = {
      {E("[0;30;47m"), 0x70},                   // black on light grey
      {E("[0;34;40m"), 0x01},                   // ANSI 34 is PC blue
      {E("[0;31;44m"), 0x14},                   // red on blue
      {E("[1;33;40m"), 0x0E},                   // yellow
      {E("[1;30;40m"), 0x08},                   // dark grey
      {E("[5;31;40m"), 0x84},                   // red, blinking
      {E("[1;31;40m") + E("[5;31;40m"), 0x8C},  // bright red, blinking
      {E("[1;37;46m") + E("[0m"), 0x07},
  };
  for (const Case& c : cases) {
    LocalConsole console;
    console.Write(c.sequence + "X");
    EXPECT_EQ(console.At(1, 1).ch, 'X');
    EXPECT_EQ(console.At(1, 1).attr, c.attr) << c.sequence.substr(1);
  }
}

TEST(LocalConsoleTest, PositionsAndErasesLikeTheDoorExpects) {
  LocalConsole console;
  console.PutText(24, 1, "status line", 0x70);
  console.Write(E("[5;10f") + "hello" + E("[2;3H") + "ab");
  EXPECT_EQ(Trimmed(console, 5), "         hello");
  EXPECT_EQ(Trimmed(console, 2), "  ab");
  EXPECT_EQ(console.CursorRow(), 2);
  EXPECT_EQ(console.CursorCol(), 5);

  // Erase to end of line from (5, 12) in the current colour.
  console.Write(E("[5;12f") + E("[1;37;44m") + E("[0K"));
  EXPECT_EQ(Trimmed(console, 5), "         he");
  EXPECT_EQ(console.At(5, 12).attr, 0x1F);
  EXPECT_EQ(console.At(5, 80).attr, 0x1F);
  EXPECT_EQ(console.At(5, 11).attr, 0x07);

  // Erase screen clears the door's rows only and homes the cursor; the status line stays.
  console.Write(E("[1;37;41m") + E("[2J"));
  EXPECT_EQ(Trimmed(console, 2), "");
  EXPECT_EQ(console.At(23, 80).attr, 0x4F);
  EXPECT_EQ(Trimmed(console, 24), "status line");
  EXPECT_EQ(console.At(24, 1).attr, 0x70);
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorCol(), 1);
}

TEST(LocalConsoleTest, SequenceSplitAcrossWritesIsStillInterpreted) {
  LocalConsole console;
  console.Write("\x1b[3");
  console.Write(";4f\x1b[1;3");
  console.Write("2;40mG");
  EXPECT_EQ(console.At(3, 4).ch, 'G');
  EXPECT_EQ(console.At(3, 4).attr, 0x0A);
}

TEST(LocalConsoleTest, LineFeedAtRow23ScrollsOnlyTheDoorRows) {
  LocalConsole console;
  console.PutText(1, 1, "first", 0x07);
  console.PutText(2, 1, "second", 0x07);
  console.PutText(24, 1, "status", 0x70);
  console.PutText(25, 1, "help", 0x70);
  console.Write(E("[23;1f") + "bottom\r\n");
  EXPECT_EQ(Trimmed(console, 1), "second");
  EXPECT_EQ(Trimmed(console, 22), "bottom");
  EXPECT_EQ(Trimmed(console, 23), "");
  EXPECT_EQ(Trimmed(console, 24), "status");
  EXPECT_EQ(Trimmed(console, 25), "help");
  EXPECT_EQ(console.CursorRow(), 23);
  EXPECT_EQ(console.CursorCol(), 1);
}

TEST(LocalConsoleTest, TextPastColumn80WrapsToTheNextRow) {
  LocalConsole console;
  console.Write(E("[4;79f") + "abcd");
  EXPECT_EQ(console.At(4, 79).ch, 'a');
  EXPECT_EQ(console.At(4, 80).ch, 'b');
  EXPECT_EQ(Trimmed(console, 5), "cd");

  // Exactly 80 characters leave the cursor at the end of the row, not on the next one.
  LocalConsole full;
  full.Write(E("[7;1f") + std::string(80, '=') + E("[0m"));
  EXPECT_EQ(Trimmed(full, 8), "");
  EXPECT_EQ(full.CursorRow(), 7);

  // Wrapping on row 23 scrolls the door's rows.
  LocalConsole bottom;
  bottom.Write(E("[22;1f") + "above" + E("[23;80f") + "xy");
  EXPECT_EQ(Trimmed(bottom, 21), "above");
  EXPECT_EQ(bottom.At(22, 80).ch, 'x');
  EXPECT_EQ(Trimmed(bottom, 23), "y");
}

TEST(LocalConsoleTest, SaveAndRestoreBringBackEveryCell) {
  LocalConsole console;
  console.Write(E("[3;5f") + E("[1;33;44m") + "saved" + E("[25;80f") + "!");
  const SavedScreen saved = console.Save();
  EXPECT_EQ(saved[2 * 80 + 4], 0x1E00 | 's');  // character low, attribute high

  console.Clear();
  console.Write("other");
  console.MarkDrawn();
  console.Restore(saved);
  EXPECT_TRUE(console.Dirty());
  EXPECT_EQ(Trimmed(console, 3), "    saved");
  EXPECT_EQ(console.At(3, 5).attr, 0x1E);
  EXPECT_EQ(console.At(25, 80).ch, '!');
  EXPECT_EQ(Trimmed(console, 1), "");

  // The cursor's own save and restore sequences.
  console.Write(E("[10;20f") + E("[s") + E("[1;1f") + E("[u") + "@");
  EXPECT_EQ(console.At(10, 20).ch, '@');
}

TEST(LocalConsoleTest, BellCountsABeepAndShowsNothing) {
  LocalConsole console;
  console.Write("a\ab");
  EXPECT_EQ(console.Beeps(), 1u);
  EXPECT_EQ(Trimmed(console, 1), "ab");
}

}  // namespace

// The change stamps let several readers find the rows that changed since they last looked.
TEST(LocalConsoleTest, StampsMarkTheRowsWhoseCellsChanged) {
  LocalConsole console;
  const uint64_t seen = console.Stamp();
  auto changedRows = [&] {
    std::string rows;
    for (int r = 1; r <= LocalConsole::kRows; ++r) {
      if (console.RowStamp(r) > seen) rows += std::to_string(r) + " ";
    }
    return rows;
  };

  console.Write(E("[3;5f") + "x" + E("[7;1f") + "y");
  EXPECT_EQ(changedRows(), "3 7 ");
  // The same character in the same colour again changes nothing.
  const uint64_t after = console.Stamp();
  console.Write(E("[3;5f") + "x");
  EXPECT_EQ(changedRows(), "3 7 ");
  EXPECT_GT(console.Stamp(), after) << "the cursor moved";

  // A scroll changes the rows whose cells move; blank rows moving onto blank rows stay as they
  // were, and the status rows do not scroll.
  LocalConsole scrolled;
  scrolled.Write(E("[2;1f") + "a" + E("[3;1f") + "b" + E("[24;1f") + "status" + E("[23;1f"));
  const uint64_t before = scrolled.Stamp();
  scrolled.Write("\n");
  for (int r : {1, 2, 3}) EXPECT_GT(scrolled.RowStamp(r), before) << r;
  for (int r : {4, 22, 23, 24}) EXPECT_LE(scrolled.RowStamp(r), before) << r;

  // A restore may change any row.
  const uint64_t beforeRestore = console.Stamp();
  console.Restore(LocalConsole().Save());
  for (int r = 1; r <= LocalConsole::kRows; ++r) EXPECT_GT(console.RowStamp(r), beforeRestore);
  EXPECT_EQ(console.RowStamp(0), 0u);
  EXPECT_EQ(console.RowStamp(26), 0u);
}

TEST(LocalConsoleTest, ARedrawRequestIsCountedAndMarksTheScreenChanged) {
  LocalConsole console;
  console.MarkDrawn();
  const uint64_t stamp = console.Stamp();
  console.RequestRedraw();
  EXPECT_EQ(console.RedrawRequests(), 1u);
  EXPECT_TRUE(console.Dirty());
  EXPECT_GT(console.Stamp(), stamp);
}
