/*
 * Draws the two-row status bar on a simulated console and compares rows 24 and 25 cell by cell,
 * along with their colours. The fixture sets up one caller; each test changes the drop file kind,
 * clock or caller fields and then calls DrawStatusLine or ToggleStatusLine. Both read the shared
 * doorSession and callerInfo, and DrawStatusLine also writes the minute counts back into
 * callerInfo. After a draw the cursor, colour and scroll region must be as before, and nothing may
 * go out to the caller.
 */
#include "door/status_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_fixture.h"

namespace {

// An 80-column row with each text placed at its 1-based column, trailing blanks removed.
std::string Cells(const std::vector<std::pair<int, std::string>>& placed) {
  // Each text replaces as many blanks as it has characters, so later columns do not shift. For a
  // row left wholly blank the search gives npos, npos + 1 wraps to 0, and the result is an empty
  // string.
  std::string row(80, ' ');
  for (const auto& [col, text] : placed) row.replace(col - 1, text.size(), text);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

class StatusLineTest : public DoorTest {
 protected:
  // The caller logged in at 09:15 and entered the door at 10:00, which is also the current time.
  // So 45 minutes count as used, yet all 60 allowed are left, because the allowance runs from the
  // start of the door.
  StatusLineTest() {
    RemoteCaller(true, true);
    doorSession.board.doorName = "Quillmoor's Tanglemat ";
    doorSession.board.doorVersion = "1.0.0";
    doorSession.cursor.row = 7;
    doorSession.cursor.col = 12;
    doorSession.timing.doorStartMinute = MinuteOfDay(clock);  // 10:00
    CallerInfo& c = callerInfo;
    c.node = 3;
    c.baudText = "38400";
    c.errorCorrecting = -1;
    c.userName = "JOHN DOE";
    c.loginMinute = 9 * 60 + 15;
    c.loginTime = "09:15";
    c.minutesAllowed = 60;
    c.lastCallDate = "12-21-26";
    c.securityLevel = 100;
    c.timesOn = 1500;
    c.uploads = 3;
    c.downloads = 12;
    c.sysopFlag = "X";
  }
  uint8_t Attr(int row, int col) const { return console.At(row, col).attr; }
  // Row 7, column 12 is where doorSession.cursor stands, so drawing the bar must put the console
  // cursor back there. The scroll region ends at row 23 to keep scrolling text off the two bar
  // rows.
  void ExpectBarRestored() {
    EXPECT_EQ(console.ScrollTop(), 1);
    EXPECT_EQ(console.ScrollBottom(), 23);
    EXPECT_EQ(console.Attr(), 0x0F);
    EXPECT_EQ(console.CursorRow(), 7);
    EXPECT_EQ(console.CursorCol(), 12);
    EXPECT_TRUE(console.CursorVisible());
    EXPECT_EQ(Sent(), "") << "nothing of it reaches the caller";
  }
};

TEST_F(StatusLineTest, DoorSysCallerLine) {
  doorSession.dropFile.kind = DropFileKind::DoorSys;
  DrawStatusLine();
  // The E after the speed comes from errorCorrecting being -1. The sysop flag is X in the fixture,
  // but column 74 stays blank for this kind of drop file.
  EXPECT_EQ(Row(24), Cells({{1, "3"},
                            {3, "(38400E) JOHN DOE"},
                            {26, "Quillmoor's Tanglemat 1.0.0"},
                            {71, " 45"},
                            {75, "09:15"}}));
  EXPECT_EQ(Row(25), Cells({{1, "G"},
                            {3, "(12-21-26)"},
                            {15, "Sec(0)=100"},
                            {27, "Times On=1,500  Up:Dn=3:12"},
                            {60, "HOME=Help"},
                            {71, " 60"},
                            {75, "10:00"}}));
  EXPECT_EQ(Attr(24, 1), 0x4E);
  EXPECT_EQ(Attr(24, 2), 0x4E) << "the node's blank is part of its field";
  for (int col = 3; col <= 80; ++col) EXPECT_EQ(Attr(24, col), 0x70) << col;
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(Attr(25, col), 0x70) << col;
  EXPECT_EQ(doorSession.terminal.statusHelp, 0);
  ExpectBarRestored();
}

TEST_F(StatusLineTest, PcBoardCallerLine) {
  doorSession.dropFile.kind = DropFileKind::PcboardSys;
  CallerInfo& c = callerInfo;
  c.node = 12;
  c.errorCorrecting = 0;
  c.loginMinute = 0;  // logged in at midnight: 1234 minutes used at 20:34, 634 in the door
  c.minutesAllowed = 1234;
  c.timesOn = 12345;
  c.uploads = -1;
  doorSession.terminal.ansiMode = 0;
  clock.SetTime(20, 34, 0);
  DrawStatusLine();
  EXPECT_EQ(callerInfo.minutesUsed, 1234);
  // The used minutes fill all four cells, columns 70 to 73, so the flag in column 74 follows with
  // no gap. The login time still reads 09:15 because it is taken from loginTime, not from the
  // loginMinute changed above.
  EXPECT_EQ(Row(24), Cells({{1, "12"},
                            {3, "(38400) JOHN DOE"},
                            {26, "Quillmoor's Tanglemat 1.0.0"},
                            {70, "1234"},
                            {74, "X09:15"}}));
  // 600 is the 1234 allowed minutes less the 634 spent in the door since 10:00.
  EXPECT_EQ(Row(25), Cells({{1, "A"},
                            {3, "(12-21-26)"},
                            {15, "Sec(0)=100"},
                            {27, "Times On=12,345  Up:Dn=-1:12"},
                            {60, "HOME=Help"},
                            {71, "600"},
                            {75, "20:34"}}));
  EXPECT_EQ(Attr(24, 2), 0x4E);
  // 0xF0 is the bar's 0x70 with the top attribute bit set; the cell after it must not inherit that
  // bit.
  EXPECT_EQ(Attr(24, 74), 0xF0) << "the sysop flag blinks";
  EXPECT_EQ(Attr(24, 75), 0x70);
  ExpectBarRestored();
}

// Row 25's first cell names the caller's terminal: ANSI or plain, and its character set.
TEST_F(StatusLineTest, TerminalFieldShowsAnsiAndTheCharacterSet) {
  struct Case {
    int16_t ansiMode;
    Charset charset;
    const char* field;
  } cases[] = {
      {-1, Charset::Cp437, "G"},
      {-1, Charset::Utf8, "U"},
      {0, Charset::Cp437, "A"},
      {0, Charset::Utf8, "u"},
  };
  for (const Case& c : cases) {
    doorSession.terminal.ansiMode = c.ansiMode;
    callerInfo.charset = c.charset;
    DrawStatusLine();
    EXPECT_EQ(console.RowText(25).substr(0, 2), std::string(c.field) + " ") << c.field;
  }
}

TEST_F(StatusLineTest, FieldRules) {
  doorSession.dropFile.kind = DropFileKind::DoorSys;
  struct Case {
    int16_t timesOn;
    const char* text;
  } cases[] = {{5, "Times On= 5 "},
               {42, "Times On=42"},
               {150, "Times On=150"},
               {1500, "Times On=1,500"},
               {12345, "Times On=12,345"}};
  for (const Case& c : cases) {
    callerInfo.timesOn = c.timesOn;
    DrawStatusLine();
    // Offset 26 is column 27. Comparing two cells beyond the text proves that two blanks follow
    // it, so the next field moves right as the number grows.
    EXPECT_EQ(console.RowText(25).substr(26, std::string(c.text).size() + 2),
              std::string(c.text) + "  ")
        << c.timesOn;
  }

  // A name running past the centred title's column pushes the title two columns after it.
  callerInfo.userName = std::string(30, 'N');
  // "(38400E) " takes columns 3 to 11 and the 30 letters take 12 to 41. After two blanks the title
  // starts at column 44, which is offset 43.
  DrawStatusLine();
  EXPECT_EQ(console.RowText(24).substr(43, 27), "Quillmoor's Tanglemat 1.0.0");

  // Too wide for the four-cell field: written whole after "%".
  callerInfo.loginMinute = 0;
  callerInfo.minutesAllowed = 32000;
  // With clock, login and door start all at midnight no minute has passed, so the whole 32000 is
  // left to be shown.
  clock.SetTime(0, 0, 0);
  doorSession.timing.doorStartMinute = 0;
  DrawStatusLine();
  EXPECT_EQ(console.RowText(25).substr(69, 6), "%32000");
}

TEST_F(StatusLineTest, HelpLineAfterHomeAndAfterF3) {
  doorSession.dropFile.kind = DropFileKind::DoorSys;
  DrawStatusLine();
  // The toggle flips statusHelp and redraws at once, so no separate DrawStatusLine call is needed.
  ToggleStatusLine();  // Home
  EXPECT_EQ(doorSession.terminal.statusHelp, 1);
  EXPECT_EQ(Row(24),
            "3  \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     "
            "\x1B = Subtract Level");
  EXPECT_EQ(Row(25),
            "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat");
  EXPECT_EQ(Attr(24, 1), 0x4E);
  EXPECT_EQ(Attr(24, 79), 0x70);
  ExpectBarRestored();

  ToggleStatusLine();  // Home again: the caller line
  EXPECT_EQ(doorSession.terminal.statusHelp, 0);
  EXPECT_EQ(console.RowText(25).substr(59, 9), "HOME=Help");

  // F3 as the input routine applies it: toggle, statusHelp 0, then the help line.
  callerInfo.printerOn = -1;
  callerInfo.callerAlarm = -1;
  // The toggle must start from 0 to land on the help line; from 1 it would bring back the caller
  // line.
  doorSession.terminal.statusHelp = 0;
  ToggleStatusLine();
  EXPECT_EQ(Row(25),
            "  F3=Print[Y]  F4=Page[N]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat");
}

TEST_F(StatusLineTest, PcBoardHelpLineUsesTheShortWordingsAndFillsTo79) {
  doorSession.dropFile.kind = DropFileKind::UsersSys;
  ToggleStatusLine();
  // The full row is compared, not the trimmed one, so the blanks at its end count too.
  EXPECT_EQ(console.RowText(24),
            "3 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   "
            "\x1B = Level- ");
}

TEST_F(StatusLineTest, DisplayOffStillCountsTimeButLeavesTheRows) {
  doorSession.terminal.localDisplay = 0;
  DrawStatusLine();
  // The minutes are worked out even when nothing is drawn; otherwise the caller's time would stand
  // still while the display is off.
  EXPECT_EQ(callerInfo.minutesUsed, 45);
  EXPECT_EQ(callerInfo.minutesLeft, 60);
  EXPECT_EQ(Row(24), "");
  ToggleStatusLine();
  EXPECT_EQ(Row(24), "");
}

}  // namespace
