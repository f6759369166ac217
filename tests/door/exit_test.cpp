/*
 * Checks how the door ends: through an error report, through an ordinary close, and when the error
 * log cannot be written. A test first sets up the caller and the fields of doorSession, then runs
 * the ending inside ExpectExit, which hands back the exit code instead of letting the test program
 * stop. What the ending left behind is then read from the sysop's console, the bytes sent to the
 * caller, LINTEL.ERR and stderr. The clock is the fixture's, so log stamps and waiting times can
 * be compared exactly. The tables of error texts and big letters are checked directly.
 */
#include "door/exit.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "door/big_text.h"
#include "door/error_texts.h"
#include "door/font8x8.h"
#include "door/report_error.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

class ExitTest : public DoorTest {
 protected:
  // Both names carry stray blanks at their ends, so the farewell tests can show that only single
  // blanks reach the text.
  ExitTest() {
    GiveCallerTime(clock);
    doorSession.board.doorName = "Quillmoor's Tanglemat ";
    doorSession.board.bbsName = " Night Owl ";
  }
  // Binary mode keeps the CR of each line end, which the tests compare. A log that does not exist
  // reads as an empty string.
  std::string ErrorLog() const {
    std::ifstream in(tempDir + "/LINTEL.ERR", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(ExitTest, ReportErrorLogsTheExactLineAndShowsTheTextLocallyOnly) {
  RemoteCaller(true, true);
  EXPECT_EQ(ExpectExit([] { ReportError(30, 53); }), kErrorExitCode);
  // The date and time are taken after the 2-second notice.
  EXPECT_EQ(ErrorLog(), "Lintel: ERROR #  53  in Line 30  ON 12-22-2026 AT 10:00:02\r\n");
  // Location 30 is one of those that switch to local mode, which is why the caller is sent nothing
  // below.
  EXPECT_EQ(doorSession.terminal.localMode, 1);
  EXPECT_EQ(doorSession.terminal.localDisplay, -1);
  EXPECT_EQ(Row(20), std::string(19, ' ') + "File not found  Aborting.......");
  EXPECT_EQ(console.At(20, 20).attr, 0x8C);
  // The text starts in column 20 and "File not found" is 14 long, so it ends in column 33; after
  // two blanks "Aborting" starts in column 36, in its own colour.
  EXPECT_EQ(console.At(20, 36).attr, 0x0F);
  EXPECT_EQ(Row(8).find('#'), 19u);  // "ERROR!" from column 20
  EXPECT_EQ(console.At(8, 20).attr, 207);
  EXPECT_EQ(Sent(), "");

  // A second report appends; a key ends the notice early.
  keyboard.Press(' ');
  EXPECT_EQ(ExpectExit([] { ReportError(-3, 99); }), kErrorExitCode);
  EXPECT_EQ(ErrorLog(),
            "Lintel: ERROR #  53  in Line 30  ON 12-22-2026 AT 10:00:02\r\n"
            "Lintel: ERROR #  99  in Line-3  ON 12-22-2026 AT 10:00:02\r\n");
  EXPECT_EQ(Row(20), std::string(19, ' ') + "Undefined error  Aborting.......");
}

// A hang-up only cuts the notice short: still the error's ending, its log line and its exit
// code, and no drop file written back (kind 0 would show "Error writing System File!!").
TEST_F(ExitTest, HangUpDuringTheErrorNoticeKeepsTheErrorsEnding) {
  for (bool signalled : {true, false}) {
    SCOPED_TRACE(signalled ? "a drop signalled before" : "the line closes during the notice");
    // Each pass needs a fresh open line, as the second one hangs up for real.
    line.line = MemoryLine{};
    RemoteCaller(true, true);
    ArmCarrierSignal(true);
    // Reports are appended, so the entry of the first pass would spoil the comparison of the whole
    // log in the second.
    std::filesystem::remove(tempDir + "/LINTEL.ERR");
    if (signalled) {
      SignalCarrierDrop();
    } else {
      // Half a second falls inside the 2-second notice, and the stamp, counted in whole seconds,
      // still reads 10:00:00.
      line.HangUpAt(clock.LocalMillis() + 500);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpectExit([] { ReportError(45, 57); }), kErrorExitCode);
    const std::string entry = "Lintel: ERROR #  57  in Line 45  ON 12-22-2026 AT 10:00:00";
    EXPECT_EQ(ErrorLog(), entry + "\r\n") << "taken when the hang-up ended the notice";
    // The entry goes to stderr as well, with a bare LF and after a line that puts the error into
    // words.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tanglemat: error 57 (Device I/O Error) at location 45\n" + entry + "\n")
        << "for the board's log";
    EXPECT_EQ(Row(20), std::string(19, ' ') + "Device I/O Error  Aborting.......");
    EXPECT_EQ(Row(10).find("Carrier lost"), std::string::npos);
    EXPECT_TRUE(line.line.open) << "the error ending leaves the port alone";
    // The signal's state outlasts the ending, so it is disarmed and cleared before the next pass
    // or test.
    ArmCarrierSignal(false);
    ClearCarrierDrop();
  }
}

TEST_F(ExitTest, OnlyTheRoundLocationsUpTo70SwitchToLocalMode) {
  // 45 and 11 lie in the range but are no tens, 80 and 120 are tens above it, and 0 is divisible
  // by ten but below it.
  for (int16_t location : {10, 20, 30, 40, 50, 60, 70, 45, 11, 73, 80, 120, 0}) {
    SCOPED_TRACE(location);
    // Set up again for every location, since a switch to local mode stays in doorSession after the
    // ending.
    RemoteCaller(false, false);
    ExpectExit([&] { ReportError(location, 62); });
    const bool switches = location >= 10 && location <= 70 && location % 10 == 0;
    EXPECT_EQ(doorSession.terminal.localMode, switches ? 1 : 0);
  }
}

TEST_F(ExitTest, ErrorTexts) {
  EXPECT_STREQ(ErrorText(53), "File not found");
  EXPECT_STREQ(ErrorText(62), "Input Past End");
  EXPECT_STREQ(ErrorText(75), "Path/File access error");
  EXPECT_STREQ(ErrorText(5), "Illegal Function Call");
  EXPECT_STREQ(ErrorText(76), "Path not found");
  // A number without an entry, 0 included, gets the fallback text, so callers can print the result
  // without a check.
  EXPECT_STREQ(ErrorText(2), "Undefined error");
  EXPECT_STREQ(ErrorText(0), "Undefined error");
}

TEST_F(ExitTest, UnwritableLogStillEndsTheDoorNormally) {
  // A folder under the log's name makes opening it for writing fail, even for root, whom file
  // permissions would not stop.
  std::filesystem::create_directory(tempDir + "/LINTEL.ERR");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpectExit([] { ReportError(20, 61); }), kErrorExitCode);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("LINTEL.ERR"), std::string::npos);
}

// Whatever stands under the log's name, an error costs the notice's 2 s and nothing more: a FIFO
// nobody reads would hold an open that waits for a reader, a device would take the lines.
TEST_F(ExitTest, ALogThatIsNoRegularFileIsNeverWaitedOn) {
  const std::string log = tempDir + "/LINTEL.ERR";
  const struct {
    const char* name;
    // The makers return void because ASSERT_EQ leaves its function with a plain return. A failed
    // one therefore ends only the maker, not the test.
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); }},
      {"a link to a device", [&] { std::filesystem::create_symlink("/dev/null", log); }},
      {"a folder", [&] { std::filesystem::create_directory(log); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This removes a link itself and not the device it points to, and an empty folder too, so the
    // name is free for the next case.
    std::filesystem::remove(log);
    c.make();
    const int64_t start = clock.LocalMillis();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpectExit([] { ReportError(30, 53); }), kErrorExitCode);
    // LogError returns to its caller, so it needs no ExpectExit.
    LogError(16, 70);  // a warning the door plays on after
    const std::string err = testing::internal::GetCapturedStderr();
    // The notice accounts for all 2000 ms; neither of the two attempts to log may add to it.
    EXPECT_EQ(clock.LocalMillis() - start, 2000);
    EXPECT_NE(err.find("tanglemat: error 53 (File not found) at location 30\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("cannot write LINTEL.ERR ("), std::string::npos) << err;
    EXPECT_NE(err.find("Lintel: ERROR #  53  in Line 30 "), std::string::npos) << err;
    EXPECT_NE(err.find("Lintel: ERROR #  70  in Line 16 "), std::string::npos) << err;
  }
}

TEST_F(ExitTest, CommandLineLocalSessionReturnsToDosAndWritesNothing) {
  LocalSession();
  // With this set, the close skips both the farewell and the system file, though no drop file was
  // read.
  doorSession.startUp.commandLineLocal = true;
  doorSession.cursor.row = 5;
  EXPECT_EQ(ExpectExit([] { CloseDoor("Y", EndReason::Quit); }), 0);
  // Rows 5 to 7 joined by line ends: the text stands in row 6 between two empty rows.
  EXPECT_EQ(Screen(5, 7), "\nReturning you to DOS\n");
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
  EXPECT_EQ(Screen().find("Error writing"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(tempDir));
}

TEST_F(ExitTest, FarewellForAPlainCallerIsPaddedNotCentred) {
  RemoteCaller(false, false);
  doorSession.dropFile.kind = DropFileKind::GtuserBbs;  // GTUSER.BBS: nothing is written back
  doorSession.cursor.row = 5;
  EXPECT_EQ(ExpectExit([] { CloseDoor("y", EndReason::Quit); }), 0);
  // (80 - 42) div 2 = 19; "PLEASE WAIT WHILE NIGHT OWL RELOADS." is 36 long: 22.
  EXPECT_EQ(
      Visible(Sent()),
      Visible("\r\n" + std::string(19, ' ') + "Thank you for using Quillmoor's Tanglemat \r\n\r\n" +
              std::string(22, ' ') + "Please wait while Night Owl reloads. \r\n"));
  // The blank sent after the name does not show here, because the row is compared without its
  // trailing blanks.
  EXPECT_EQ(Row(6), std::string(19, ' ') + "Thank you for using Quillmoor's Tanglemat");
  EXPECT_EQ(Row(8), std::string(22, ' ') + "Please wait while Night Owl reloads.");
  EXPECT_FALSE(line.line.open);
  EXPECT_FALSE(doorSession.port.open);
}

TEST_F(ExitTest, FarewellForAnAnsiCallerIsCentredInColour) {
  RemoteCaller(true, true);
  doorSession.dropFile.kind = DropFileKind::GtuserBbs;
  doorSession.cursor.row = 5;
  ExpectExit([] { CloseDoor("Y", EndReason::Quit); });
  EXPECT_EQ(Row(6), std::string(18, ' ') + "Thank you for using Quillmoor's Tanglemat");
  EXPECT_EQ(console.At(6, 20).attr, 0x0E);
  // With 18 blanks in front the text starts in column 19, and "Thank you for using " takes 20
  // columns, so the name begins in column 39 and column 40 is its second letter.
  EXPECT_EQ(console.At(6, 40).attr, 0x0C);  // the door's name
  EXPECT_EQ(Row(8), std::string(21, ' ') + "Please wait while Night Owl reloads.");
  EXPECT_EQ(console.At(8, 41).attr, 0x0D);  // the board's name
}

TEST_F(ExitTest, CloseDoorNoSendsNothingAndLogsARecordedError) {
  RemoteCaller(true, true);
  doorSession.dropFile.kind = DropFileKind::Door32Sys;  // DOOR32.SYS: not written back either
  // An error recorded earlier is logged at the close, but worded "AT LINE" and without changing
  // the exit code from 0.
  doorSession.error.number = 62;
  doorSession.error.location = 12;
  EXPECT_EQ(ExpectExit([] { CloseDoor("N", EndReason::Quit); }), 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ErrorLog(), "Lintel: ERROR #  62  AT LINE  12  ON 12-22-2026 AT 10:00:00\r\n");
  EXPECT_FALSE(line.line.open);
}

TEST_F(ExitTest, NoDropFileReadIsAWriteError) {
  RemoteCaller(false, false);
  const int64_t before = clock.LocalMillis();
  ExpectExit([] { CloseDoor("N", EndReason::Quit); });
  EXPECT_EQ(Row(20), std::string(19, ' ') + "Error writing System File!!");
  EXPECT_EQ(console.At(8, 20), (Cell{'#', 207}));
  // At about 18.2 ticks a second, 72 ticks last some 3955 ms, so a bound of 4000 would fail.
  EXPECT_GE(clock.LocalMillis() - before, 3900);  // 4 seconds of 18 ticks
  EXPECT_GE(console.Beeps(), 1u);
}

TEST_F(ExitTest, BigTextSetsOnlyTheGlyphsBits) {
  console.ClearRows(1, 23, 0x07);
  // The dots tell a cell that BigText left alone from one it overwrote with a blank.
  for (int r = 1; r <= 12; ++r) console.PutText(r, 1, std::string(30, '.'), 0x07);
  BigText("A#", "", 2, 3, 0x1F);
  for (int k = 0; k < 2; ++k) {
    // The cast keeps the index from going negative for characters above 127 where char is signed.
    const auto& glyph = kFont8x8[static_cast<uint8_t>("A#"[k])];
    for (int r = 0; r < 8; ++r) {
      for (int bit = 0; bit < 8; ++bit) {
        // Glyphs are 8 cells wide and the high bit is the leftmost cell. Row 3 of "A" is 0xFE, so
        // in screen row 5 columns 3 to 9 are drawn and column 10 keeps its dot.
        const Cell cell = console.At(2 + r, 3 + 8 * k + bit);
        const bool set = (glyph[r] & (0x80 >> bit)) != 0;
        const Cell expected = set ? Cell{219, 0x1F} : Cell{'.', 0x07};
        EXPECT_EQ(cell, expected) << k << " " << r << " " << bit;
      }
    }
  }
  EXPECT_EQ(console.At(1, 3), (Cell{'.', 0x07}));
  // The font is the PC's: "A" has its crossbar and open bottom.
  EXPECT_EQ(kFont8x8['A'][3], 0xFE);
  EXPECT_EQ(kFont8x8['A'][7], 0x00);
  EXPECT_EQ(kFont8x8[219],
            (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
