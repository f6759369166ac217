/*
 * Reads DOOR.SYS text into caller info and session flags, then writes it back and compares the
 * result line by line. The tests start from one 52-line sample, change or cut lines, pass it
 * through Read, and mostly send the result on to WriteBack with a new number of minutes left.
 * Elements count from zero, so line n of the file is element n-1. The expected output is not
 * always the input: some fields are normalised on the way, and the time left is replaced.
 */
#include <gtest/gtest.h>

#include "dropfiles/drop_files.h"
#include "tests/support/drop_file_text.h"

namespace {

const char* kPath = "C:\\BBS\\DOOR.SYS";

// A DOOR.SYS as a board writes it: 52 lines.
std::vector<std::string> Sample() {
  return {"COM2:",
          "14400",
          "8",
          "3",
          "19200",
          "Y",
          "N",
          "Y",
          "Y",
          "John Smith",
          "Springfield",
          "217-555-0101",
          "217-555-0102",
          "SECRET",
          "110",
          "42",
          "03/14/88",
          "2700",
          "45",
          "GR",
          "23",
          "Y",
          "1,2,3",
          "1",
          "12/31/99",
          "17",
          "Z",
          "5",
          "12",
          "100",
          "2048",
          "01/02/70",
          "C:\\BBS\\",
          "C:\\BBS\\GEN\\",
          "Sysop",
          "Johnny",
          "02:00",
          "Y",
          "Y",
          "Y",
          "7",
          "-5",
          "03/13/88",
          "09:50",
          "18:30",
          "20",
          "3",
          "123",
          "456",
          "Nice guy",
          "4",
          "99"};
}

// The line end is a parameter so that the same lines can be read with CR, LF or CRLF.
DropFileResult Read(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  return ReadFiles(DropFileKind::DoorSys, kPath, {{kPath, JoinLines(lines, end)}});
}

TEST(DoorSys, ReadsTheCallerAndWritesBackTheTimeLeft) {
  const DropFileResult r = Read(Sample());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  const CallerInfo& c = r.info;
  EXPECT_EQ(r.kind, DropFileKind::DoorSys);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.baudText, "14400");
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(c.userName, "John Smith");
  EXPECT_EQ(c.firstName, "John");
  EXPECT_EQ(c.securityLevel, 110);
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.lastCallDate, "03-14-88");
  EXPECT_EQ(c.minutesAllowed, 45);
  EXPECT_EQ(c.graphicsMode, "GR");
  EXPECT_EQ(c.uploads, 5);
  EXPECT_EQ(c.downloads, 12);
  EXPECT_EQ(c.errorCorrecting, 1);
  EXPECT_EQ(c.loginTime, "09:50");
  EXPECT_EQ(c.loginMinute, 590);
  EXPECT_EQ(c.timeCredits, -5);
  EXPECT_EQ(c.messagesLeft, 99);
  EXPECT_EQ(r.flags.localMode, 0);
  EXPECT_EQ(r.flags.localDisplay, -1);
  EXPECT_EQ(r.flags.colourMode, -1);

  // Ten minutes in the door: everything comes back at its line, the date in MM-DD-YY, and the
  // time left in seconds (line 18) agrees with the minutes (line 19).
  std::vector<std::string> expected = Sample();
  expected[16] = "03-14-88";
  expected[17] = "2100";
  expected[18] = "35";
  EXPECT_EQ(CrLfLines(WriteBack(r, kPath, 35)), expected);
}

// The mixed text ends elements 0, 2, 4 with CRLF and 1, 3, 5 with LF. Comparing what is written
// back covers the whole record, since an extra or lost line would move everything after it.
TEST(DoorSys, LineEndsOfEveryKindReadAlike) {
  const DropFileResult crlf = Read(Sample());
  std::string mixed;
  for (size_t i = 0; i < Sample().size(); ++i) mixed += Sample()[i] + (i % 2 ? "\n" : "\r\n");
  for (const DropFileResult& r : {Read(Sample(), "\n"), Read(Sample(), "\r"),
                                  ReadFiles(DropFileKind::DoorSys, kPath, {{kPath, mixed}})}) {
    EXPECT_EQ(CrLfLines(WriteBack(r, kPath, 35)), CrLfLines(WriteBack(crlf, kPath, 35)));
  }
}

TEST(DoorSys, LocalPortGivesALocalSessionWrittenBackAsCom0) {
  std::vector<std::string> lines = Sample();
  lines[0] = "local";
  const DropFileResult r = Read(lines);
  EXPECT_EQ(r.info.comPortText, "COM0:");
  EXPECT_EQ(r.info.comPort, 0);
  EXPECT_EQ(r.info.baudText, "LOCAL");
  EXPECT_EQ(r.flags.localMode, 1);
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kPath, 35));
  EXPECT_EQ(written[0], "COM0:");
  EXPECT_EQ(written[1], "14400");  // line 2 is written as read
}

// A port with no digits, an empty line and a negative number count as local, just like 0 and 16.
// COM15 is the highest port accepted.
TEST(DoorSys, PortsOutsideOneToFifteenAreLocal) {
  for (const char* port : {"COM0:", "COM16", "COM", "", "COM-1"}) {
    std::vector<std::string> lines = Sample();
    lines[0] = port;
    EXPECT_EQ(Read(lines).flags.localMode, 1) << port;
  }
  std::vector<std::string> lines = Sample();
  lines[0] = "COM15";
  EXPECT_EQ(Read(lines).info.comPort, 15);
}

TEST(DoorSys, WrittenWith32Or33Or52LinesByThePaths) {
  std::vector<std::string> lines = Sample();
  lines.resize(31);
  const DropFileResult shortFile = Read(lines);
  const std::vector<std::string> written = CrLfLines(WriteBack(shortFile, kPath, 35));
  ASSERT_EQ(written.size(), 32u);
  EXPECT_EQ(written[31], "");

  DropFileResult mainOnly = Read(Sample());
  mainOnly.info.genPath.clear();
  EXPECT_EQ(CrLfLines(WriteBack(mainOnly, kPath, 35)).size(), 33u);
}

TEST(DoorSys, ShortFileLeavesTheRestEmptyAndTakesTheLoginTimeFromTheClock) {
  std::vector<std::string> lines = Sample();
  lines.resize(20);
  const DropFileResult r = Read(lines);
  EXPECT_EQ(r.info.pageLength, 0);
  EXPECT_EQ(r.info.alias, "");
  EXPECT_EQ(r.info.loginTime, "10:00");
  EXPECT_EQ(r.info.loginMinute, 600);
}

TEST(DoorSys, FieldRules) {
  std::vector<std::string> lines = Sample();
  lines[3] = "0";          // node 0 stays 0
  lines[37] = "y";         // only an exact Y is error-correcting
  lines[14] = "  2.5xyz";  // halves go to the even neighbour
  lines[15] = "99999";     // over the 16-bit range: clamped
  lines[20] = "abc";       // no number: 0
  lines[19] = "rip";
  const DropFileResult r = Read(lines);
  EXPECT_EQ(r.info.node, 0);
  EXPECT_EQ(r.info.errorCorrecting, 0);
  EXPECT_EQ(r.info.securityLevel, 2);
  EXPECT_EQ(r.info.timesOn, 32767);
  EXPECT_EQ(r.info.pageLength, 0);
  EXPECT_EQ(r.info.graphicsMode, "RIP");
  EXPECT_EQ(r.flags.colourMode, -1);
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kPath, 35));
  EXPECT_EQ(written[37], "N");
  EXPECT_EQ(written[14], "2");
}

TEST(DoorSys, SecondsLeftAreWrittenFromTheMinutesLeft) {
  std::vector<std::string> lines = Sample();
  lines[17] = "15360";  // 256 minutes as the board gave them
  lines[18] = "256";
  const DropFileResult r = Read(lines);
  // The seconds need more than 16 bits of range: 999 * 60 = 59940 is above 32767. The pair 255 and
  // 256 checks both sides of a byte boundary.
  const struct {
    int16_t minutesLeft;
    const char* seconds;
  } cases[] = {{255, "15300"}, {256, "15360"}, {0, "0"}, {999, "59940"}};
  for (const auto& c : cases) {
    const std::vector<std::string> written = CrLfLines(WriteBack(r, kPath, c.minutesLeft));
    EXPECT_EQ(written[17], c.seconds) << c.minutesLeft;
    EXPECT_EQ(written[18], std::to_string(c.minutesLeft));
  }
}

// The first name is the part before a blank, so with no blank it stays empty instead of repeating
// the whole name.
TEST(DoorSys, OneWordNameLeavesFirstNameEmpty) {
  std::vector<std::string> lines = Sample();
  lines[9] = "Zorro";
  const DropFileResult r = Read(lines);
  EXPECT_EQ(r.info.userName, "Zorro");
  EXPECT_EQ(r.info.firstName, "");
}

}  // namespace
