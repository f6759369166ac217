// DORINFOx.DEF, GTUSER.BBS, TRIBBS.SYS and SFDOORS.DAT.
#include <gtest/gtest.h>

#include "dropfiles/drop_files.h"
#include "tests/support/drop_file_text.h"

namespace {

// --- DORINFOx.DEF -------------------------------------------------------------------------

const char* kDorinfo = "C:\\BBS\\DORINFO2.DEF";

std::vector<std::string> DorinfoSample() {
  return {"Quillmoor BBS",
          "Sam",
          "Sysop",
          "COM1",
          "2400 BAUD,N,8,1",
          "0",
          "JOHN",
          "SMITH",
          "Springfield",
          "1",
          "100",
          "60",
          "-1"};
}

// The path is a parameter because the node number comes from the file name and not from a line in
// the file.
DropFileResult ReadDorinfo(const std::vector<std::string>& lines, const char* path = kDorinfo) {
  return ReadFiles(DropFileKind::DorinfoDef, path, {{path, JoinLines(lines)}});
}

// The format has no line for calls made, last call or login time. They get 1, 01-01-80 and the
// clock's 10:00, so code that uses caller info finds usable values there.
TEST(DorinfoDef, ReadsTheCallerAndWritesBackTheTimeLeft) {
  const DropFileResult r = ReadDorinfo(DorinfoSample());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.kind, DropFileKind::DorinfoDef);
  EXPECT_EQ(r.info.userName, "JOHN SMITH");
  EXPECT_EQ(r.info.firstName, "JOHN");
  EXPECT_EQ(r.info.comPort, 1);
  EXPECT_EQ(r.info.baudText, "2400");
  EXPECT_EQ(r.info.dteRate, "2400");
  EXPECT_EQ(r.info.node, 2);
  EXPECT_EQ(r.info.securityLevel, 100);
  EXPECT_EQ(r.info.minutesAllowed, 60);
  EXPECT_EQ(r.info.timesOn, 1);
  EXPECT_EQ(r.info.lastCallDate, "01-01-80");
  EXPECT_EQ(r.info.loginTime, "10:00");
  EXPECT_EQ(r.flags.localMode, 0);
  EXPECT_EQ(r.flags.colourMode, -1);

  std::vector<std::string> expected = DorinfoSample();
  expected[10] = " 100";  // lines 11 and 12 keep the leading blank of a number
  expected[11] = " 48";
  EXPECT_EQ(CrLfLines(WriteBack(r, kDorinfo, 48)), expected);
}

TEST(DorinfoDef, Com0AndZeroBaudAreLocalWrittenBackAsCom0) {
  std::vector<std::string> lines = DorinfoSample();
  lines[3] = "COM0";
  lines[4] = "0 BAUD";
  lines[12] = "";
  const DropFileResult r = ReadDorinfo(lines);
  EXPECT_EQ(r.info.baudText, "LOCAL");
  EXPECT_EQ(r.flags.localMode, 1);
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kDorinfo, 48));
  ASSERT_EQ(written.size(), 12u);  // an empty line 13 is not written
  EXPECT_EQ(written[3], "COM0");
}

// The digit before the extension is the node, found with either slash or with no directory at all.
// A name without a digit, or with 0, gives node 1.
TEST(DorinfoDef, NodeFromTheName) {
  EXPECT_EQ(ReadDorinfo(DorinfoSample(), "C:\\BBS\\DORINFO.DEF").info.node, 1);
  EXPECT_EQ(ReadDorinfo(DorinfoSample(), "/bbs/DORINFO3.DEF").info.node, 3);
  EXPECT_EQ(ReadDorinfo(DorinfoSample(), "DORINFO0.DEF").info.node, 1);
}

// Just a numeric zero turns colour off, and leading blanks do not matter. An empty line counts as
// on, so it must not be parsed as a plain 0.
TEST(DorinfoDef, ColourLine) {
  for (const auto& [line10, colour] : std::vector<std::pair<std::string, int>>{
           {"1", -1}, {"2", -1}, {"0", 0}, {"", -1}, {"  0", 0}}) {
    std::vector<std::string> lines = DorinfoSample();
    lines[9] = line10;
    EXPECT_EQ(ReadDorinfo(lines).flags.colourMode, colour) << line10;
  }
}

// Boards that pass a handle leave the last name empty: the name must not grow a blank.
TEST(DorinfoDef, OneWordNameHasNoTrailingBlank) {
  std::vector<std::string> lines = DorinfoSample();
  lines[7] = "";
  EXPECT_EQ(ReadDorinfo(lines).info.userName, "JOHN");
}

// --- GTUSER.BBS ---------------------------------------------------------------------------

const char* kGtuser = "C:\\GT\\GTUSER.BBS";

// The inputs are filled by hand because the port and node come from two configuration lines, which
// ReadFiles has no parameter for. The source answers any path with the same line and holds its own
// copy of it.
DropFileResult ReadGtuser(const std::string& line, const std::string& config5 = "2",
                          const std::string& config6 = "3") {
  ReadInputs in;
  in.path = kGtuser;
  in.now = TenOClock();
  in.configLine5 = config5;
  in.configLine6 = config6;
  in.source = [line](const std::string&) { return std::optional<std::string>(line + "\r\n"); };
  return ReadDropFile(DropFileKind::GtuserBbs, in);
}

// security first name last name - speed emulation date minutes minutes ... login time
const std::string kGtuserLine = "A JOHN SMITH X 2400,19200 ANSI 12/01/94 60 45 x 09:50";

// The time left is worked out from three fields. The smaller of 60 and 45 is 45, and from the
// login at 09:50 to the clock's 10:00 is 10 minutes, which leaves 35. The speed field holds two
// figures, with dteRate before the comma and baudText after it. Here lastCallDate keeps its
// slashes.
TEST(GtuserBbs, ReadsTheFields) {
  const DropFileResult r = ReadGtuser(kGtuserLine);
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.kind, DropFileKind::GtuserBbs);
  EXPECT_EQ(r.info.securityLevel, 52);
  EXPECT_EQ(r.info.userName, "JOHN SMITH");
  EXPECT_EQ(r.info.dteRate, "2400");
  EXPECT_EQ(r.info.baudText, "19200");
  EXPECT_EQ(r.flags.colourMode, -1);
  EXPECT_EQ(r.info.lastCallDate, "12/01/94");
  EXPECT_EQ(r.info.loginTime, "09:50");
  EXPECT_EQ(r.info.minutesAllowed, 35);  // the smaller figure, less 10 minutes since login
  EXPECT_EQ(r.info.comPort, 2);
  EXPECT_EQ(r.info.node, 3);
  EXPECT_EQ(r.flags.localMode, 0);
  // Not written back.
  EXPECT_TRUE(
      WriteDropFile(DropFileKind::GtuserBbs, kGtuser, r.info, {}, {}, TenOClock()).files.empty());
}

// The clock stands at 00:05 and the login at 23:50, so a plain difference is 5 - 1430 = -1425.
// Adding a day of 1440 gives 15 minutes used, and 45 - 15 = 30.
TEST(GtuserBbs, CallBegunBeforeMidnightHasUsedTheMinutesSince) {
  ReadInputs in;
  in.path = kGtuser;
  in.now = {2026, 12, 23, 0, 5, 0};
  in.source = [](const std::string&) {
    return std::optional<std::string>("A JOHN SMITH X 2400 ANSI 12/01/94 60 45 x 23:50\r\n");
  };
  EXPECT_EQ(ReadDropFile(DropFileKind::GtuserBbs, in).info.minutesAllowed, 30);
}

// One character encodes the level on a falling scale: digits give 62 to 53, capitals 52 to 27 and
// small letters 26 to 1. A character outside these ranges gives 63.
TEST(GtuserBbs, SecurityCharacters) {
  for (const auto& [c, level] : std::vector<std::pair<char, int>>{
           {'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27}, {'a', 26}, {'z', 1}, {'#', 63}}) {
    std::string line = kGtuserLine;
    line[0] = c;
    EXPECT_EQ(ReadGtuser(line).info.securityLevel, level) << c;
  }
}

// A semicolon stands for an empty last name and leaves no trailing blank. ASCII leaves the colour
// mode unset, which differs from the 0 that other formats use for off. A configured port of 0 and
// an empty node line both become 1.
TEST(GtuserBbs, LocalSpeedSemicolonNameAndConfigurationDefaults) {
  const DropFileResult r = ReadGtuser("A JOHN ; X LOCAL ASCII 12/01/94 60 45 x 09:50", "0", "");
  EXPECT_EQ(r.info.baudText, "LOCAL");
  EXPECT_EQ(r.flags.localMode, 1);
  EXPECT_EQ(r.info.userName, "JOHN");
  EXPECT_FALSE(r.flags.colourMode.has_value());
  EXPECT_EQ(r.info.comPort, 1);
  EXPECT_EQ(r.info.node, 1);
}

// The helper appends CRLF, so its empty text is a file with one blank line, while the hand-built
// source returns no bytes at all. Both end in a fault result, as does a line that stops before the
// speed. Error 62 belongs to the file without bytes and 5 to the short line.
TEST(GtuserBbs, EmptyOrShortLineGoesToTheErrorHandler) {
  const DropFileResult empty = ReadGtuser("");
  ReadInputs in;
  in.path = kGtuser;
  in.source = [](const std::string&) { return std::optional<std::string>(""); };
  const DropFileResult none = ReadDropFile(DropFileKind::GtuserBbs, in);
  EXPECT_EQ(none.outcome, ReadOutcome::Fault);
  EXPECT_EQ(none.errorNumber, 62);
  EXPECT_EQ(none.location, 45);
  const DropFileResult shortLine = ReadGtuser("A JOHN SMITH X");
  EXPECT_EQ(shortLine.outcome, ReadOutcome::Fault);
  EXPECT_EQ(shortLine.errorNumber, 5);
  EXPECT_EQ(empty.outcome, ReadOutcome::Fault);
}

// --- TRIBBS.SYS ---------------------------------------------------------------------------

const char* kTribbs = "/bbs/TRIBBS.SYS";

std::vector<std::string> TribbsSample() {
  return {"17",           "John Smith",  "SECRET",        "110",      "Y", "Y",     "45",
          "217-555-0101", "Springfield", "01/02/70",      "2",        "1", "14400", "38400",
          "kept 15",      "Y",           "Quillmoor BBS", "Sam Sysop"};
}

DropFileResult ReadTribbs(const std::vector<std::string>& lines) {
  return ReadFiles(DropFileKind::TribbsSys, kTribbs, {{kTribbs, JoinLines(lines)}});
}

// Error correction is -1 here, while DOOR.SYS and SFDOORS.DAT give 1. Code that uses the field
// should therefore test for non-zero and not for one value. The last line is split at the blank
// into the sysop's first and last names.
TEST(TribbsSys, ReadsTheCallerAndWritesBackTheTimeLeft) {
  const DropFileResult r = ReadTribbs(TribbsSample());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.kind, DropFileKind::TribbsSys);
  EXPECT_EQ(r.info.userRecord, 17);
  EXPECT_EQ(r.info.userName, "John Smith");
  EXPECT_EQ(r.info.firstName, "John");
  EXPECT_EQ(r.flags.ansiMode, -1);
  EXPECT_EQ(r.info.minutesAllowed, 45);
  EXPECT_EQ(r.info.node, 2);
  EXPECT_EQ(r.info.comPort, 1);
  EXPECT_EQ(r.info.baudText, "14400");
  EXPECT_EQ(r.info.dteRate, "38400");
  EXPECT_EQ(r.info.errorCorrecting, -1);
  EXPECT_EQ(r.flags.sysopName, "Sam Sysop");
  EXPECT_EQ(r.flags.sysopFirstName, "Sam");
  EXPECT_EQ(r.flags.sysopLastName, "Sysop");
  EXPECT_EQ(r.info.lastCallDate, "01-01-80");

  std::vector<std::string> expected = TribbsSample();
  expected[6] = "30";
  EXPECT_EQ(CrLfLines(WriteBack(r, kTribbs, 30)), expected);
}

// LOCAL exists in the caller info alone. The file must get the digit 0 again, since that is what
// the format uses for a local logon.
TEST(TribbsSys, ZeroSpeedsAreLocalAndWrittenBackAsZero) {
  std::vector<std::string> lines = TribbsSample();
  lines[12] = lines[13] = "0";
  const DropFileResult r = ReadTribbs(lines);
  EXPECT_EQ(r.info.baudText, "LOCAL");
  EXPECT_EQ(r.info.dteRate, "LOCAL");
  EXPECT_EQ(r.flags.localMode, 1);
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kTribbs, 30));
  EXPECT_EQ(written[12], "0");
  EXPECT_EQ(written[13], "0");
}

// --- SFDOORS.DAT --------------------------------------------------------------------------

const char* kSfdoors = "C:\\SF\\SFDOORS.DAT";

std::vector<std::string> SfdoorsSample() {
  return {"17",  "JOHN SMITH", "SECRET", "JOHN", "14400", "2",   "45",           "1000",
          "k9",  "TRUE",       "110",    "5",    "12",    "60",  "37230",        "7",
          "k17", "k18",        "k19",    "k20",  "true",  "k22", "k23",          "0",
          "-3",  "4",          "2048",   "100",  "123",   "456", "217-555-0101", "Springfield",
          "k33"};
}

DropFileResult ReadSfdoors(const std::vector<std::string>& lines) {
  return ReadFiles(DropFileKind::SfdoorsDat, kSfdoors, {{kSfdoors, JoinLines(lines)}});
}

// 37230 seconds are 10 hours and 1230 seconds, or 20 minutes with 30 seconds dropped, hence 10:20.
// The loginMinute field does not follow it and stays at the clock's 600, so the two can disagree.
// No line is taken as the node, which stays 0.
TEST(SfdoorsDat, ReadsTheCallerAndWritesBackTheTimeLeft) {
  const DropFileResult r = ReadSfdoors(SfdoorsSample());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.kind, DropFileKind::SfdoorsDat);
  EXPECT_EQ(r.info.userName, "JOHN SMITH");
  EXPECT_EQ(r.info.baudText, "14400");
  EXPECT_EQ(r.info.comPort, 2);
  EXPECT_EQ(r.info.minutesAllowed, 45);
  EXPECT_EQ(r.flags.ansiMode, -1);
  EXPECT_EQ(r.flags.colourMode, -1);
  EXPECT_EQ(r.info.securityLevel, 110);
  EXPECT_EQ(r.info.timeLimit, 60);
  EXPECT_EQ(r.info.loginTime, "10:20");
  EXPECT_EQ(r.info.loginMinute, 600);  // from the clock; line 15 leaves it
  EXPECT_EQ(r.info.errorCorrecting, 1);
  EXPECT_EQ(r.info.node, 0);
  EXPECT_EQ(r.info.downloadK, 456);
  EXPECT_EQ(r.info.lastCallDate, "12-22-26");

  std::vector<std::string> expected = SfdoorsSample();
  expected[6] = "30";
  expected[20] = "TRUE";
  EXPECT_EQ(CrLfLines(WriteBack(r, kSfdoors, 30)), expected);  // line 16 as read
}

// 36000 seconds are exactly 10 hours, and the minutes are not padded, so the text is 10:0 and not
// 10:00. Code that cuts loginTime at fixed positions would go wrong on it.
TEST(SfdoorsDat, LoginSecondsAndErrorCorrectionWords) {
  std::vector<std::string> lines = SfdoorsSample();
  lines[14] = "36000";
  lines[20] = "false";
  lines[4] = "0";
  lines[32] = "";
  const DropFileResult r = ReadSfdoors(lines);
  EXPECT_EQ(r.info.loginTime, "10:0");
  EXPECT_EQ(r.info.errorCorrecting, 0);
  EXPECT_EQ(r.info.baudText, "LOCAL");
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kSfdoors, 30));
  ASSERT_EQ(written.size(), 32u);  // an empty line 33 is not written
  EXPECT_EQ(written[20], "FALSE");
  EXPECT_EQ(written[4], "0");
}

}  // namespace
