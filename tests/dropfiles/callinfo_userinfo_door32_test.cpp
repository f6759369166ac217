// CALLINFO.BBS, USERINFO.DAT over its DOOR.SYS, and DOOR32.SYS.
#include <gtest/gtest.h>

#include "dropfiles/drop_files.h"
#include "tests/support/drop_file_text.h"

namespace {

// --- CALLINFO.BBS -------------------------------------------------------------------------

const char* kCallinfo = "C:\\WC\\CALLINFO.BBS";

// The vector counts from zero, so line n of CALLINFO.BBS is element n-1. A value such as k10
// carries its own line number and stands on a line that no field check looks at, so a round trip
// that drops or shifts a line fails at a place that names itself.
std::vector<std::string> CallinfoSample() {
  return {"JOHN SMITH",
          "3",
          "Springfield",
          "110",
          "45",
          "COLOR",
          "SECRET",
          "17",
          "5",
          "k10",
          "09:50 12/22/26",
          "1,2",
          "4",
          "20",
          "100",
          "2048",
          "217-555-0101",
          "03/14/94 12:00",
          "Y",
          "Z",
          "12/01/26",
          "42",
          "23",
          "k24",
          "5",
          "12",
          "k27",
          "REMOTE",
          "COM2",
          "01/02/70",
          "38400",
          "k32",
          "V42/MNP",
          "k34",
          "3",
          "k36"};
}

// Hands ReadFiles a map holding this one path, so the text comes from memory and a test can alter
// single lines before reading.
DropFileResult ReadCallinfo(const std::vector<std::string>& lines) {
  return ReadFiles(DropFileKind::CallinfoBbs, kCallinfo, {{kCallinfo, JoinLines(lines)}});
}

TEST(CallinfoBbs, ReadsTheCallerAndWritesBackAll36Lines) {
  const DropFileResult r = ReadCallinfo(CallinfoSample());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  const CallerInfo& c = r.info;
  EXPECT_EQ(r.kind, DropFileKind::CallinfoBbs);
  EXPECT_EQ(c.userName, "JOHN SMITH");
  EXPECT_EQ(c.firstName, "JOHN");
  EXPECT_EQ(c.baudText, "9600");
  EXPECT_EQ(c.securityLevel, 110);
  EXPECT_EQ(c.minutesAllowed, 45);
  EXPECT_EQ(r.flags.colourMode, -1);
  EXPECT_EQ(c.loginTime, "09:50");
  EXPECT_EQ(c.loginMinute, 590);
  EXPECT_EQ(c.lastCallDate, "03-14-94");
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.dteRate, "38400");
  EXPECT_EQ(c.errorCorrecting, -1);
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(r.flags.localMode, 0);

  CallerInfo after = c;
  after.minutesLeft = 30;
  after.minutesUsed = 25;
  const WriteResult w =
      WriteDropFile(DropFileKind::CallinfoBbs, kCallinfo, after, SessionFrom(r), {}, TenOClock());
  std::vector<std::string> expected = CallinfoSample();
  expected[4] = "30";
  expected[8] = "25";
  EXPECT_EQ(CrLfLines(w.files.at(0).bytes), expected);
}

// Codes 0 to 5 map to speeds or LOCAL. Anything else, such as 6 or 14400, passes through as its
// own text. Writing has to give the code again, so 9600 goes out as 3 and LOCAL as 5.
TEST(CallinfoBbs, SpeedCodesBothWays) {
  for (const auto& [code, baud] :
       std::vector<std::pair<std::string, std::string>>{{"0", "2400"},
                                                        {"1", "300"},
                                                        {"2", "1200"},
                                                        {"3", "9600"},
                                                        {"4", "19200"},
                                                        {"5", "LOCAL"},
                                                        {"6", "6"},
                                                        {"14400", "14400"}}) {
    std::vector<std::string> lines = CallinfoSample();
    lines[1] = code;
    const DropFileResult r = ReadCallinfo(lines);
    EXPECT_EQ(r.info.baudText, baud) << code;
    const std::vector<std::string> written = CrLfLines(WriteBack(r, kCallinfo, 30));
    ASSERT_EQ(written.size(), 36u);
    EXPECT_EQ(written[1], code);
    EXPECT_EQ(written[2], "Springfield");  // the later lines keep their places
  }
}

TEST(CallinfoBbs, LocalByCodeOrLine28EvenWithAPort) {
  std::vector<std::string> byCode = CallinfoSample();
  byCode[1] = "5";
  EXPECT_EQ(ReadCallinfo(byCode).flags.localMode, 1);
  std::vector<std::string> byLine28 = CallinfoSample();
  byLine28[27] = "Local";
  const DropFileResult r = ReadCallinfo(byLine28);
  EXPECT_EQ(r.info.comPort, 2);
  EXPECT_EQ(r.flags.localMode, 1);
}

TEST(CallinfoBbs, ColourOnlyForCapitalColor) {
  for (const auto& [word, colour] :
       std::vector<std::pair<std::string, int>>{{"COLOR", -1}, {"color", 0}, {"MONO", 0}}) {
    std::vector<std::string> lines = CallinfoSample();
    lines[5] = word;
    EXPECT_EQ(ReadCallinfo(lines).flags.colourMode, colour) << word;
  }
}

TEST(CallinfoBbs, ThirtyLineFileGetsNodeOneAnd36LinesBack) {
  std::vector<std::string> lines = CallinfoSample();
  lines.resize(30);
  const DropFileResult r = ReadCallinfo(lines);
  EXPECT_EQ(r.info.node, 1);
  const std::vector<std::string> written = CrLfLines(WriteBack(r, kCallinfo, 30));
  ASSERT_EQ(written.size(), 36u);
  for (size_t i : {30u, 31u, 32u, 33u, 35u}) EXPECT_EQ(written[i], "") << i + 1;
  EXPECT_EQ(written[34], "1");
  EXPECT_EQ(written[17], "03/14/94 12:00");  // line 18 unchanged
}

// --- USERINFO.DAT over DOOR.SYS -----------------------------------------------------------

std::vector<std::string> DoorSysBeside() {
  // The fields that USERINFO.DAT also carries get different values here: 19200 against 14400,
  // another name, and 09:00 against 09:50. The checks can therefore tell which file won.
  std::vector<std::string> lines(52);
  lines[0] = "COM2:";
  lines[1] = "19200";
  lines[3] = "4";
  lines[5] = "Y";
  lines[9] = "DOOR SYS NAME";
  lines[14] = "110";
  lines[19] = "GR";
  lines[43] = "09:00";
  return lines;
}

std::vector<std::string> UserinfoSample() {
  return {"JOHN SMITH", "14400", "k3",  "Y",   "Y",   "09:50 12/22/26", "k7",  "45",     "k9",
          "10",         "11",    "k12", "-13", "k14", "Johnny",         "k16", "100000", "-7",
          "12/01/26"};
}

// DOOR.SYS is looked for in the directory of the given path, with either kind of slash. It
// supplies the port, node and security level, and USERINFO.DAT then overrides the name, speed and
// login time.
TEST(UserinfoDat, ReadOverTheDoorSysBesideItKeepsItsPort) {
  for (const std::string dir : {"C:\\BBS\\", "/bbs/node1/"}) {
    const std::string path = dir + "USERINFO.DAT";
    const DropFileResult r = ReadFiles(
        DropFileKind::UserinfoDat, path,
        {{dir + "DOOR.SYS", JoinLines(DoorSysBeside())}, {path, JoinLines(UserinfoSample())}});
    ASSERT_EQ(r.outcome, ReadOutcome::Read) << dir;
    EXPECT_EQ(r.kind, DropFileKind::UserinfoDat);
    EXPECT_EQ(r.info.comPort, 2);
    EXPECT_EQ(r.info.node, 4);
    EXPECT_EQ(r.info.securityLevel, 110);
    EXPECT_EQ(r.flags.colourMode, -1);
    EXPECT_EQ(r.info.userName, "JOHN SMITH");
    EXPECT_EQ(r.info.baudText, "14400");
    EXPECT_EQ(r.info.errorCorrecting, 1);
    EXPECT_EQ(r.info.loginTime, "09:50");
    EXPECT_EQ(r.info.minutesAllowed, 45);
    EXPECT_EQ(r.info.alias, "Johnny");
    EXPECT_EQ(r.flags.localMode, 0);

    std::vector<std::string> expected = UserinfoSample();
    expected[7] = "30";
    EXPECT_EQ(CrLfLines(WriteBack(r, path, 30)), expected);
  }
}

// The location tells the two failures apart: 30 when DOOR.SYS cannot be opened, 75 when
// USERINFO.DAT cannot. For the first, failedPath names the neighbour rather than the path that was
// asked for.
TEST(UserinfoDat, BothFilesMustExist) {
  const DropFileResult noDoorSys = ReadFiles(DropFileKind::UserinfoDat, "C:\\BBS\\USERINFO.DAT",
                                             {{"C:\\BBS\\USERINFO.DAT", "x\r\n"}});
  EXPECT_EQ(noDoorSys.outcome, ReadOutcome::Unreadable);
  EXPECT_EQ(noDoorSys.failedPath, "C:\\BBS\\DOOR.SYS");
  EXPECT_EQ(noDoorSys.location, 30);
  const DropFileResult noUserinfo = ReadFiles(DropFileKind::UserinfoDat, "C:\\BBS\\USERINFO.DAT",
                                              {{"C:\\BBS\\DOOR.SYS", "COM1:\r\n"}});
  EXPECT_EQ(noUserinfo.outcome, ReadOutcome::Unreadable);
  EXPECT_EQ(noUserinfo.location, 75);
}

// --- DOOR32.SYS ---------------------------------------------------------------------------

const char* kDoor32 = "/bbs/temp/DOOR32.SYS";

DropFileResult ReadDoor32(const std::string& type, const std::string& handle,
                          const std::string& emulation = "1") {
  return ReadFiles(DropFileKind::Door32Sys, kDoor32,
                   {{kDoor32, JoinLines({type, handle, "38400", "Quillmoor BBS", "17", "John Smith",
                                         "Johnny", "110", "45", emulation, "2"},
                                        "\n")}});
}

// No line of this format gives a COM port, so comPort is 1 whatever the handle says. The kind is
// read-only: writing it yields no files.
TEST(Door32Sys, ReadsTheCallerAndTheHandle) {
  const DropFileResult r = ReadDoor32("2", "7");
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.kind, DropFileKind::Door32Sys);
  EXPECT_EQ(r.info.commType, 2);
  EXPECT_EQ(r.info.commHandle, 7);
  EXPECT_EQ(r.info.baudText, "38400");
  EXPECT_EQ(r.info.userRecord, 17);
  EXPECT_EQ(r.info.userName, "John Smith");
  EXPECT_EQ(r.info.firstName, "John");
  EXPECT_EQ(r.info.alias, "Johnny");
  EXPECT_EQ(r.info.securityLevel, 110);
  EXPECT_EQ(r.info.minutesAllowed, 45);
  EXPECT_EQ(r.info.node, 2);
  EXPECT_EQ(r.info.comPort, 1);
  EXPECT_EQ(r.flags.localMode, 0);
  EXPECT_EQ(r.flags.colourMode, -1);
  EXPECT_TRUE(
      WriteDropFile(DropFileKind::Door32Sys, kDoor32, r.info, {}, {}, TenOClock()).files.empty());
}

// The check rules out local mode 1 but accepts both 0 and an unset flag, so the reader may leave
// the question open.
TEST(Door32Sys, EveryCommTypeKeepsTheCallerOnALineAndEmulationZeroIsPlain) {
  // Boards write 0 with a live socket as often as for a console logon: the line layer decides.
  for (const char* type : {"0", "1", "2"}) {
    SCOPED_TRACE(type);
    const DropFileResult r = ReadDoor32(type, "-1", "0");
    EXPECT_EQ(r.info.baudText, "38400");
    EXPECT_EQ(r.info.comPort, 1);
    EXPECT_NE(r.flags.localMode, 1);
    EXPECT_EQ(r.flags.colourMode, 0);
  }
  EXPECT_EQ(ReadDoor32("2", "-1").info.commHandle, -1);
}

}  // namespace
