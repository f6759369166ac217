#include "dropfiles/board_quirks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dropfiles/drop_files.h"
#include "tests/support/drop_file_text.h"

namespace {

const char* kDoor32 = "/BBS/NODE1/DOOR32.SYS";

// DOOR32.SYS with the lines that tell the boards apart; the rest as every board writes them.
std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& software, const std::string& realName,
                   const std::string& alias, const std::string& timeLeft, const char* end) {
  return JoinLines(
      {commType, handle, "38400", software, "17", realName, alias, "110", timeLeft, "1", "3"}, end);
}

// The line ends the board's row says it writes.
const char* EndsOf(BoardKind board) {
  return RowOf(board)->lineEnding == LineEnding::Lf ? "\n" : "\r\n";
}

DropFileResult Read(const std::string& bytes, const ReadSettings& settings = {}) {
  return ReadFiles(DropFileKind::Door32Sys, kDoor32, {{kDoor32, bytes}}, TenOClock(), settings);
}

// Each board's DOOR32.SYS as it was seen to write it, read by the one reader.
TEST(BoardQuirks, EachBoardsDoor32SysReadsAsTheBoardMeantIt) {
  struct Case {
    const char* name;
    std::string bytes;
    BoardKind board;
    int16_t commType;
    int32_t handle;
    int16_t minutes;
  } cases[] = {
      // WWIV 5.9 on Linux: comm type 0 beside its live telnet socket, line 9 in seconds.
      {"wwiv", Door32("0", "5", "WWIV", "John Smith", "Johnny", "300", "\r\n"), BoardKind::Wwiv, 2,
       5, 5},
      {"wwiv, 59 s", Door32("0", "5", "WWIV", "John Smith", "Johnny", "59", "\r\n"),
       BoardKind::Wwiv, 2, 5, 0},
      // Synchronet 3.22a on standard I/O, LF line ends.
      {"synchronet",
       Door32("0", "-1", "Synchronet", "John Smith", "Johnny", "45", EndsOf(BoardKind::Synchronet)),
       BoardKind::Synchronet, 0, -1, 45},
      // Its socket I/O method: a relay with no telnet in it.
      {"synchronet socket", Door32("2", "6", "Synchronet", "John Smith", "Johnny", "45", "\n"),
       BoardKind::Synchronet, 1, 6, 45},
      // ENiGMA 0.5 on standard I/O: the handle is -1.
      {"enigma",
       Door32("2", "-1", "ENiGMA 1/2 v0.5.0", "John Smith", "Johnny", "45",
              EndsOf(BoardKind::Enigma)),
       BoardKind::Enigma, 2, -1, 45},
      // A board with no row keeps the format's reading.
      {"unknown", Door32("0", "5", "Mystic BBS", "John Smith", "Johnny", "300", "\r\n"),
       BoardKind::Unknown, 0, 5, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DropFileResult r = Read(c.bytes);
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    EXPECT_EQ(r.board, c.board);
    EXPECT_EQ(r.info.commType, c.commType);
    EXPECT_EQ(r.info.commHandle, c.handle);
    EXPECT_EQ(r.info.minutesAllowed, c.minutes);
    EXPECT_EQ(r.info.minutesLeft, c.minutes);
    EXPECT_EQ(r.info.userName, "John Smith");
    EXPECT_EQ(WrestlerOwner(r.info), "John Smith");
    EXPECT_FALSE(r.oddTime);
  }
}

TEST(BoardQuirks, TheSysopsBoardSettingWinsOverTheSoftwareName) {
  ReadSettings settings;
  settings.board = BoardBySetting("WWIV");
  ASSERT_NE(settings.board, nullptr);
  const DropFileResult r = Read(Door32("0", "5", "My Own BBS", "A B", "", "600", "\r\n"), settings);
  EXPECT_EQ(r.board, BoardKind::Wwiv);
  EXPECT_EQ(r.info.minutesAllowed, 10);
  EXPECT_EQ(r.info.commType, 2);
  EXPECT_EQ(BoardBySetting("mystic"), nullptr);
  EXPECT_EQ(BoardBySoftware("  synchronet BBS for Linux")->board, BoardKind::Synchronet);
  EXPECT_EQ(BoardBySoftware("Not WWIV"), nullptr);
  // Only DOOR32.SYS names its board; the other formats take the sysop's setting alone.
  const DropFileResult doorSys =
      ReadFiles(DropFileKind::DoorSys, "DOOR.SYS", {{"DOOR.SYS", DoorSysText("COM1:", "X")}},
                TenOClock(), settings);
  EXPECT_EQ(doorSys.board, BoardKind::Wwiv);
  EXPECT_EQ(doorSys.info.minutesAllowed, 60);  // DOOR.SYS line 19 stays minutes
}

// Synchronet gives the real name on line 6 whatever its alias setting: two accounts with one
// real name own one wrestler unless the sysop keys wrestlers on the alias.
TEST(BoardQuirks, TheOwnerSettingChoosesTheRealNameOrTheAlias) {
  ReadSettings byAlias;
  byAlias.owner = OwnerName::Alias;
  const std::string first = Door32("0", "-1", "Synchronet", "John Smith", "Johnny", "45", "\n");
  const std::string second = Door32("0", "-1", "Synchronet", "John Smith", "JS2", "45", "\n");
  EXPECT_EQ(WrestlerOwner(Read(first).info), WrestlerOwner(Read(second).info));
  EXPECT_EQ(WrestlerOwner(Read(first, byAlias).info), "Johnny");
  EXPECT_EQ(WrestlerOwner(Read(second, byAlias).info), "JS2");
  EXPECT_EQ(Read(first, byAlias).info.userName, "John Smith");  // shown and logged as before
  // No alias given: the real name still owns it.
  EXPECT_EQ(WrestlerOwner(Read(Door32("2", "-1", "X", "Ann Lee", "", "45", "\n"), byAlias).info),
            "Ann Lee");
}

TEST(OddTime, ATimeLeftThatIsNoTimeIsToldAndTheSettingAssumed) {
  struct Case {
    const char* value;
    std::optional<std::string> what;
    int16_t minutes, assumed;
  } cases[] = {
      {"", "blank", 0, 30},          {"soon", "not a number", 0, 30}, {"-5", "negative", -5, 30},
      {"-x", "not a number", 0, 30}, {"0", std::nullopt, 0, 0},       {"45", std::nullopt, 45, 45},
      {"-0", std::nullopt, 0, 0},    {"+7", std::nullopt, 7, 7},      {"+", "not a number", 0, 30},
  };
  ReadSettings assume;
  assume.unreadableMinutes = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string bytes = Door32("2", "-1", "X", "A B", "", c.value, "\r\n");
    const DropFileResult read = Read(bytes);
    EXPECT_EQ(read.info.minutesAllowed, c.minutes);
    ASSERT_EQ(read.oddTime.has_value(), c.what.has_value());
    if (c.what) {
      EXPECT_EQ(*read.oddTime, (OddTime{9, c.value, *c.what}));
    }
    EXPECT_EQ(Read(bytes, assume).info.minutesAllowed, c.assumed);
  }
  // DOOR.SYS names its own line.
  std::string doorSys = DoorSysText("COM1:", "X");
  doorSys.replace(doorSys.find("\r\n60\r\n"), 6, "\r\n\r\n");
  const DropFileResult r = ReadFiles(DropFileKind::DoorSys, "DOOR.SYS", {{"DOOR.SYS", doorSys}});
  ASSERT_TRUE(r.oddTime);
  EXPECT_EQ(r.oddTime->line, 19);
}

}  // namespace
