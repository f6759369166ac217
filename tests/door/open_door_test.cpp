/*
 * Drives OpenDoor with command lines and small files, then checks what the opening leaves in
 * doorSession and callerInfo, on the fake line, on the screen and in LINTEL.ERR. A test first
 * writes the configuration, drop file or settings it needs into the fixture's temporary folder,
 * which is also where relative names such as door.cfg are looked up. Environment settings are put
 * straight into doorSession.startUp.environment before the call. Runs that end the door go through
 * ExpectExit, which yields the exit code. The door's state outlives a single OpenDoor call, so a
 * test that opens the door repeatedly calls ResetDoorState in between and sets the environment
 * again after it.
 */
#include "door/open_door.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/door_exit.h"
#include "door/node_monitor.h"
#include "door/services.h"
#include "door/shared_file.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "serial/serial_line.h"
#include "tests/support/door_fixture.h"
#include "tests/support/drop_file_text.h"

namespace {

class OpenDoorTest : public DoorTest {
 protected:
  OpenDoorTest() {
    doorSession.board.doorName = "Quillmoor's Tanglemat ";
    doorSession.board.doorVersion = "1.0.0";
    // 15000 seconds is 4 hours 10 minutes, far beyond the few seconds of waiting that these tests
    // measure.
    doorSession.timing.inactivitySeconds = 15000;
  }
  // Binary mode keeps CR and LF exactly as given, which the line-end cases depend on. The stream
  // is a temporary, so the file is flushed and closed when the statement ends, before OpenDoor
  // reads it. An existing file is replaced, but a folder in the name must already exist.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(tempDir + "/" + name, std::ios::binary) << bytes;
  }
  // Returns the raw bytes, so expected lines end in "\r\n". A file that does not exist gives an
  // empty string, which is how a test sees that nothing was logged.
  std::string ErrorLog() const {
    std::ifstream in(tempDir + "/LINTEL.ERR", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A DOOR.SYS of a caller on COM2 at 2400 with an hour left.
  void WriteDoorSys() { WriteFile("DOOR.SYS", DoorSysText("COM2:", "JOE CALLER")); }
};

// The first two fields are the input, the rest what OpenDoor must make of it. A null irqEnv leaves
// the variable unset.
struct CommandLineCase {
  const char* commandLine;
  const char* irqEnv;
  int16_t fossilMode, irqNumber;
  const char* configPath;
};

// Each line holds the word LOCAL, so OpenDoor returns although no door.cfg exists. The path is the
// first word in upper case. The text after "/" gives the IRQ: "/4" gives 4, and "/%IRQ%" with IRQ
// set to 5 gives 5.
TEST_F(OpenDoorTest, CommandLineRules) {
  const CommandLineCase cases[] = {
      {"LOCAL", nullptr, 0, 0, "LOCAL"},
      {"  door.cfg local", nullptr, 0, 0, "DOOR.CFG"},
      {"door.cfg /FD LOCAL", nullptr, 1, 0, "DOOR.CFG"},  // "FD" reads as 0
      {"door.cfg /4 LOCAL", nullptr, 0, 4, "DOOR.CFG"},
      {"door.cfg /%IRQ% LOCAL", "5", 0, 5, "DOOR.CFG"},
      {"door.cfg /%irq% LOCAL", nullptr, 0, 0, "DOOR.CFG"},  // IRQ unset
      {"12 * LOCAL", nullptr, 0, 12, "12"},                  // no "/": the line's first two
      {"LoCaL /11 extra words", nullptr, 0, 11, "LOCAL"},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // Without this the IRQ of 5 set for the fifth case would still be there for the sixth, which
    // expects the variable to be unset.
    ResetDoorState();
    if (c.irqEnv != nullptr) doorSession.startUp.environment.pcboard["IRQ"] = c.irqEnv;
    OpenDoor(c.commandLine);
    EXPECT_TRUE(doorSession.startUp.commandLineLocal);
    EXPECT_EQ(doorSession.port.fossilMode, c.fossilMode);
    EXPECT_EQ(doorSession.port.irqNumber, c.irqNumber);
    EXPECT_EQ(doorSession.startUp.configPath, c.configPath);
  }
}

TEST_F(OpenDoorTest, LocalSessionNeedsNoFilesAndOpensNoPort) {
  // The clock must be set before the opening, because the start minute, the last key time and the
  // login time are taken from it.
  clock.SetTime(9, 5, 30);
  OpenDoor("local");
  EXPECT_EQ(doorSession.board.bbsName, "Local");
  EXPECT_EQ(doorSession.terminal.localMode, 1);
  // These flags hold -1, while localMode holds 1 for a local session and 0 for a remote one;
  // comparing one of them with 1 would fail.
  EXPECT_EQ(doorSession.terminal.localDisplay, -1);
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  EXPECT_EQ(doorSession.terminal.colourMode, -1);
  // The two times use different units: 09:05:30 is minute 545 of the day here and second 32730
  // below.
  EXPECT_EQ(doorSession.timing.doorStartMinute, 9 * 60 + 5);
  EXPECT_EQ(doorSession.timing.lastKeySecond, 9 * 3600 + 5 * 60 + 30);
  EXPECT_EQ(callerInfo.userName, "SysOp");
  EXPECT_EQ(callerInfo.minutesAllowed, 999);
  EXPECT_EQ(callerInfo.baudText, "LOCAL");
  EXPECT_EQ(callerInfo.loginTime, "09:05");
  EXPECT_EQ(callerInfo.lastCallDate, "122226");
  EXPECT_EQ(callerInfo.minutesLeft, 999);  // the status line's accounting ran
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::None);
  EXPECT_EQ(line.line.opens, 0);
  EXPECT_FALSE(CarrierSignalArmed());
  EXPECT_EQ(doorSession.cursor.row, 1);
  EXPECT_EQ(doorSession.cursor.col, 1);
}

// A line of spaces counts as empty. This is an ordinary end with exit code 0, not an error, so it
// leaves no LINTEL.ERR behind.
TEST_F(OpenDoorTest, EmptyCommandLineShowsTheBannerAndStops) {
  const int64_t before = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { OpenDoor("   "); }), 0);
  EXPECT_EQ(Row(20), std::string(19, ' ') + "No Configuration file has been specified!");
  EXPECT_EQ(console.At(8, 20), (Cell{'#', 207}));  // top-left of the "E"
  EXPECT_GE(console.Beeps(), 1u);
  EXPECT_GE(clock.LocalMillis() - before, 2900);
  EXPECT_TRUE(std::filesystem::is_empty(tempDir));  // nothing logged, nothing written back
  EXPECT_EQ(Sent(), "");
}

// The configuration needs a fourth line, the sysop's last name, and reading it runs past the end.
// The texts end their lines with CR LF, LF and CR in turn, and the second lacks a final line end;
// each must count as three lines.
TEST_F(OpenDoorTest, ConfigurationOfThreeLinesEndsThroughError62) {
  for (const char* text : {"DOOR.SYS\r\nNight Owl\r\nJane\r\n", "DOOR.SYS\nNight Owl\nJane",
                           "DOOR.SYS\rNight Owl\rJane\r"}) {
    SCOPED_TRACE(Visible(text));
    ResetDoorState();
    // The log's time stamp is compared to the second, so each case has to start from the same
    // moment.
    clock.Set(FakeClock::DefaultStart());
    // The log is compared as a whole, so the line of the case before must be gone.
    std::filesystem::remove(tempDir + "/LINTEL.ERR");
    WriteFile("door.cfg", text);
    EXPECT_EQ(ExpectExit([] { OpenDoor("door.cfg"); }), kErrorExitCode);
    EXPECT_EQ(ErrorLog(), "Lintel: ERROR #  62  in Line 12  ON 12-22-2026 AT 10:00:02\r\n");
    EXPECT_EQ(Row(20), std::string(19, ' ') + "Input Past End  Aborting.......");
  }
}

// Error 53 at location 11 is the opening of the file, where a file that opens but is too short
// gives 62 at location 12. The word after the path is not taken as part of it. Standard error gets
// the reason first, then the log's line ending in a bare LF.
TEST_F(OpenDoorTest, MissingConfigurationIsFileNotFound) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpectExit([] { OpenDoor("nowhere.cfg extra"); }), kErrorExitCode);
  EXPECT_EQ(ErrorLog(), "Lintel: ERROR #  53  in Line 11  ON 12-22-2026 AT 10:00:02\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tanglemat: configuration file NOWHERE.CFG: No such file or directory\n"
            "Lintel: ERROR #  53  in Line 11  ON 12-22-2026 AT 10:00:02\n");
}

TEST_F(OpenDoorTest, FilesThatAreNoRegularFilesOrTooLargeEndThroughTheErrorReport) {
  // A FIFO would hold open() until a writer came, past any hang-up; /dev/zero would be read
  // without end. Neither is waited on or read.
  ASSERT_EQ(mkfifo((tempDir + "/fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(tempDir + "/pipes");
  ASSERT_EQ(mkfifo((tempDir + "/pipes/DOOR.SYS").c_str(), 0644), 0);
  // These four lines are 10 + 11 + 6 + 5 = 32 bytes. Padded with 1048576 spaces below they make
  // the 1048608 bytes that the message reports.
  const std::string config = "DOOR.SYS\r\nNight Owl\r\nJane\r\nDoe\r\n";
  struct Case {
    const char* what;
    std::string commandLine, configText, dropFile;
    const char* logged;
    const char* said;  // the first line on standard error
  };
  // Location 11 stands for the configuration file and 30 for the drop file; error 75 is a file of
  // the wrong kind and 14 one over the limit. Names are matched without regard to case and
  // reported as the disk spells them: "pipes/door.sys" is reported as pipes/DOOR.SYS. The
  // oversized drop file is one byte over the limit.
  const Case cases[] = {
      {"configuration file a FIFO", "fifo", "", "", "#  75  in Line 11 ",
       "tanglemat: configuration file fifo: a FIFO, where a regular file belongs\n"},
      {"configuration file a device", "/dev/zero", "", "", "#  75  in Line 11 ",
       "tanglemat: configuration file /dev/zero: a character device, where a regular file "
       "belongs\n"},
      {"configuration file over 1 MB", "door.cfg", config + std::string(1 << 20, ' '), "",
       "#  14  in Line 11 ",
       "tanglemat: configuration file door.cfg: 1048608 bytes or more, over the limit of 1048576 "
       "bytes for this file\n"},
      {"drop file a FIFO", "door.cfg", "pipes/door.sys\r\nNight Owl\r\nJane\r\nDoe\r\n", "",
       "#  75  in Line 30 ",
       "tanglemat: drop file pipes/DOOR.SYS: a FIFO, where a regular file belongs\n"},
      {"drop file over 1 MB", "door.cfg", config, std::string((1 << 20) + 1, '\n'),
       "#  14  in Line 30 ",
       "tanglemat: drop file DOOR.SYS: 1048577 bytes or more, over the limit of 1048576 bytes "
       "for this file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    std::filesystem::remove(tempDir + "/LINTEL.ERR");
    // An empty text means the case writes no such file.
    if (!c.configText.empty()) WriteFile("door.cfg", c.configText);
    if (!c.dropFile.empty()) WriteFile("DOOR.SYS", c.dropFile);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpectExit([&] { OpenDoor(c.commandLine); }), 1);  // an error end
    const std::string said = testing::internal::GetCapturedStderr();
    // Keeps the first line with its LF. If there were no LF, npos + 1 would wrap to 0 and the
    // comparison would fail on an empty string.
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), c.said);
    EXPECT_NE(ErrorLog().find(c.logged), std::string::npos) << ErrorLog();
    // The end must come before the port is touched.
    EXPECT_EQ(line.line.opens, 0);
  }
}

TEST_F(OpenDoorTest, ConfigurationLinesAreTrimmedAndKept) {
  WriteFile("door.cfg", "  door.sys  \r\n Night Owl \r\n\r\n\r\n 2 \r\n3\r\n");
  WriteDoorSys();
  try {
    OpenDoor("DOOR.CFG");
  } catch (const DoorExit&) {
    // Whatever the drop file does afterwards, the configuration was read first.
  }
  EXPECT_EQ(doorSession.board.bbsName, "Night Owl");
  // The two name lines are empty, and the full name is first name, space, last name, so a lone
  // space remains.
  EXPECT_EQ(doorSession.board.sysopName, " ");
  EXPECT_EQ(doorSession.startUp.dropFilePath, "DOOR.SYS");
  EXPECT_EQ(doorSession.startUp.configLine5, "2");
  EXPECT_EQ(doorSession.startUp.configLine6, "3");
  EXPECT_FALSE(doorSession.startUp.commandLineLocal);
}

// Without the word LOCAL the drop file is read and the line opened. The port comes from the drop
// file's COM2, the IRQ from the "/3" of the command line; neither is derived from the other.
TEST_F(OpenDoorTest, RemoteCallerGetsThePortOpenedAndTheCarrierWatched) {
  WriteFile("door.cfg", "DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  WriteDoorSys();
  OpenDoor("door.cfg /3");
  EXPECT_EQ(doorSession.board.sysopName, "Jane Sysop");
  EXPECT_EQ(doorSession.port.irqNumber, 3);
  ASSERT_EQ(doorSession.terminal.localMode, 0);
  EXPECT_TRUE(line.line.open);
  EXPECT_EQ(line.line.openedPort, callerInfo.comPort);
  EXPECT_TRUE(doorSession.port.open);
  EXPECT_TRUE(CarrierSignalArmed());
}

// TANGLEMAT_CHARSET, and the command line's word over it; the word is no part of the path.
TEST_F(OpenDoorTest, CharsetSettingFromTheEnvironmentAndTheCommandLine) {
  using C = Charset;
  // A setting of nullopt stands for auto as well as for nothing set, so "--CharSet=Auto" over
  // cp437 in the environment must give nullopt. The charset word is taken out before the path is
  // picked, so it may come first; inside another word, as in "/bbs/x--charset=utf8", it stays part
  // of the path.
  struct Case {
    const char* env;
    const char* commandLine;
    std::optional<Charset> setting;
    const char* configPath;
    // Empty means that standard error must stay silent, as it does for the unknown word "klingon"
    // on the command line; an unknown value in the environment is the case that warns.
    const char* warning = "";
  } cases[] = {
      {nullptr, "door.cfg LOCAL", std::nullopt, "DOOR.CFG"},
      {"utf8", "door.cfg LOCAL", C::Utf8, "DOOR.CFG"},
      {"CP437", "door.cfg LOCAL", C::Cp437, "DOOR.CFG"},
      {"auto", "door.cfg LOCAL", std::nullopt, "DOOR.CFG"},
      {"utf8", "door.cfg --charset=cp437 LOCAL", C::Cp437, "DOOR.CFG"},
      {"cp437", "door.cfg --CharSet=Auto LOCAL", std::nullopt, "DOOR.CFG"},
      {nullptr, "--charset=utf-8 door.cfg /4 LOCAL", C::Utf8, "DOOR.CFG"},
      {nullptr, "door.cfg --charset=klingon LOCAL", std::nullopt, "DOOR.CFG"},
      {nullptr, "/bbs/x--charset=utf8 LOCAL", std::nullopt, "/BBS/X--CHARSET=UTF8"},
      {"bogus", "door.cfg LOCAL", std::nullopt, "DOOR.CFG",
       "tanglemat: TANGLEMAT_CHARSET=bogus is not cp437, utf8 or auto; the caller's terminal "
       "decides, as with auto\n"},
      {"", "door.cfg LOCAL", std::nullopt, "DOOR.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    ResetDoorState();
    if (c.env != nullptr) doorSession.startUp.environment.charset = c.env;
    testing::internal::CaptureStderr();
    OpenDoor(c.commandLine);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    EXPECT_EQ(doorSession.startUp.charsetSetting, c.setting);
    EXPECT_EQ(doorSession.startUp.configPath, c.configPath);
    EXPECT_TRUE(doorSession.startUp.commandLineLocal);
  }
}

TEST_F(OpenDoorTest, ACharsetSettingReachesTheLineAtItsOpening) {
  WriteFile("door.cfg", "DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  WriteDoorSys();
  OpenDoor("door.cfg --charset=utf8");
  EXPECT_TRUE(line.line.open);
  EXPECT_EQ(line.line.charset, Charset::Utf8);
  EXPECT_EQ(callerInfo.charset, Charset::Utf8);
}

// The message goes out to the caller, so the line has to be open while it is sent and is closed at
// the exit. The door pauses at least 4.9 seconds by the test clock and ends with code 0, not as an
// error.
TEST_F(OpenDoorTest, FossilModeWithoutADriverSaysSoAndEnds) {
  WriteFile("door.cfg", "DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  WriteDoorSys();
  line.line.fossilPresent = false;
  const int64_t before = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { OpenDoor("door.cfg /FD"); }), 0);
  EXPECT_NE(Sent().find("Fossil driver not initialized!"), std::string::npos);
  EXPECT_GE(clock.LocalMillis() - before, 4900);
  EXPECT_FALSE(line.line.open);  // closed again on the way out
}

}  // namespace

TEST_F(OpenDoorTest, LocalIsAWholeWordNotPartOfAPath) {
  EXPECT_TRUE(IsCommandLineLocal("door.cfg local"));
  EXPECT_TRUE(IsCommandLineLocal("LOCAL"));
  EXPECT_FALSE(IsCommandLineLocal("/usr/local/bbs/door.cfg"));
  EXPECT_FALSE(IsCommandLineLocal("door.cfg LOCALE"));
  // Nor does a path turn FOSSIL mode on (which would drop the caller's "*").
  OpenDoor("/bbs/fdoors/door.cfg local");
  EXPECT_EQ(doorSession.port.fossilMode, 0);
  // The run above was a local one; clearing the state makes the false checked below this run's own
  // result.
  ResetDoorState();
  // A path that merely contains the letters is read as the configuration file.
  EXPECT_EQ(ExpectExit([] { OpenDoor("/usr/local/bbs/missing.cfg"); }), kErrorExitCode);
  EXPECT_FALSE(doorSession.startUp.commandLineLocal);
  // Error 53 shows that the path was looked up as a configuration file.
  EXPECT_EQ(doorSession.error.number, 53);
}

TEST_F(OpenDoorTest, AGameFolderWhoseLocksStayOnThisMachineIsRefusedUnlessAllowed) {
  // In a mountinfo line the mount point comes before the " - "; the file system type, the source
  // and the options with nolock follow it. The expected message is built from these parts.
  const std::optional<MountEntry> nolock = ParseMountInfoLine(
      "61 30 0:53 / /srv/bbs rw - nfs fs:/export/bbs rw,vers=3,nolock,local_lock=all");
  const std::optional<MountEntry> locking =
      ParseMountInfoLine("61 30 0:53 / /srv/bbs rw - nfs4 fs:/export/bbs rw,vers=4.2");
  ASSERT_TRUE(nolock && locking);
  const std::string said =
      "the game folder /srv/bbs is on nfs (fs:/export/bbs) mounted with nolock: nodes on other "
      "machines sharing it would not see player.dat's locks";
  try {
    CheckGameFolderLocks(nolock, false);
    // Reached only if the call returns instead of throwing.
    ADD_FAILURE() << "used";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 68);
    EXPECT_EQ(fault.location, 100);
    EXPECT_EQ(std::string(fault.what()),
              said + " (TANGLEMAT_UNSHARED_LOCKS=allow if only this machine plays there)");
  }
  // Allowed by the sysop: a warning, on standard error and in LINTEL.ERR.
  testing::internal::CaptureStderr();
  // The same mount no longer throws once allowed. The finding is still logged under error 68 at
  // location 100, the numbers the FileFault carried.
  CheckGameFolderLocks(nolock, true);
  const std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warned.rfind("tanglemat: warning: " + said + "; going on", 0), 0u) << warned;
  EXPECT_NE(ErrorLog().find("#  68  in Line 100"), std::string::npos) << ErrorLog();
  // Shared locks, or nothing known: nothing said.
  std::filesystem::remove(tempDir + "/LINTEL.ERR");
  testing::internal::CaptureStderr();
  // Passing false here shows that the silence comes from the mount itself and not from a
  // permission. A mount that is not known is let through too.
  CheckGameFolderLocks(locking, false);
  CheckGameFolderLocks(std::nullopt, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ErrorLog(), "");
  // The setting as the sysop writes it.
  for (const char* value : {"allow", "yes", ""}) {
    // The exact word "allow" is needed; "yes" and an empty value leave the refusal in force.
    doorSession.startUp.environment.unsharedLocks = value;
    EXPECT_EQ(UnsharedLocksAllowed(), std::string_view(value) == "allow") << value;
  }
}

namespace {

// One door entry for every node: the drop file from the command line, the names from the game
// folder's tanglemat.conf; the node from --node over the drop file's.
TEST_F(OpenDoorTest, ADropFileOnTheCommandLineTakesTheNamesFromTheGameFolder) {
  WriteFile("tanglemat.conf",
            "# shared by every node\nbbs-name = Night Owl\nsysop = Jane Q Sysop\n");
  std::filesystem::create_directory(tempDir + "/node5");
  WriteFile("node5/DOOR.SYS", DoorSysText("COM2:", "JOE CALLER"));
  // No configuration file is named, so the names must come from tanglemat.conf. The drop file
  // itself says node 1; --node=5 overrides it.
  OpenDoor("--drop-file=node5/door.sys --node=5");
  EXPECT_EQ(doorSession.board.bbsName, "Night Owl");
  // The sysop's name is split at its first space, so "Jane Q Sysop" gives "Jane" and "Q Sysop".
  EXPECT_EQ(doorSession.board.sysopFirstName, "Jane");
  EXPECT_EQ(doorSession.board.sysopLastName, "Q Sysop");
  // The path is kept in upper case, yet the file is found in the folder node5.
  EXPECT_EQ(doorSession.startUp.dropFilePath, "NODE5/DOOR.SYS");
  EXPECT_EQ(callerInfo.userName, "JOE CALLER");
  EXPECT_EQ(callerInfo.node, 5);
  EXPECT_TRUE(line.line.open);

  // Without the names the door says what is missing, through the error path.
  ResetDoorState();
  WriteFile("tanglemat.conf", "bbs-name = Night Owl\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpectExit([] { OpenDoor("--drop-file=node5/door.sys"); }), kErrorExitCode);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sysop = ..."), std::string::npos);
}

TEST_F(OpenDoorTest, TheGameFolderSettingsReachTheReaderAndABadLineIsNamed) {
  WriteFile("tanglemat.conf",
            "board = wwiv\nwrestler-owner = alias\nunreadable-minutes = 20\nbouts-kept = 500\n");
  WriteFile("door.cfg", "DOOR32.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  WriteFile("DOOR32.SYS", JoinLines({"2", "-1", "38400", "Any", "1", "Ann Lee", "Annie", "10",
                                     "blank?", "1", "4"}));
  testing::internal::CaptureStderr();
  OpenDoor("door.cfg");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(WrestlerOwner(callerInfo), "Annie");
  EXPECT_EQ(callerInfo.minutesAllowed, 20);
  EXPECT_EQ(doorSession.startUp.settings.boutsKept, 500);
  const std::string warning =
      "drop file DOOR32.SYS line 9: minutes left \"blank?\" is not a number; "
      "unreadable-minutes gives 20 minutes";
  // The same warning text must reach the session log, standard error and LINTEL.ERR.
  EXPECT_EQ(doorSession.sessionLog.warning, warning);
  EXPECT_NE(err.find("tanglemat: warning: " + warning + "\n"), std::string::npos) << err;
  EXPECT_EQ(ErrorLog(), "Lintel: WARNING " + warning + " ON 12-22-2026 AT 10:00:00\r\n");

  // Unknown keys or values, a line without "=" and numbers out of range each stop the door; for
  // bouts-kept, 0 and 2000000 are refused where 500 was accepted.
  for (const char* bad : {"board = pcboard\n", "colour = red\n", "unreadable-minutes = -1\n",
                          "wrestler-owner = handle\n", "just words\n", "bouts-kept = 0\n",
                          "bouts-kept = 2000000\n", "bouts-kept = many\n"}) {
    SCOPED_TRACE(bad);
    ResetDoorState();
    WriteFile("tanglemat.conf", std::string("# ok\n") + bad);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpectExit([] { OpenDoor("door.cfg"); }), kErrorExitCode);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tanglemat.conf line 2: "),
              std::string::npos);
  }
}

// A second caller on a node that is in a session in this game folder is told so in one line and
// sent back; where the drop file's node may be every node's (DOOR.SYS), he plays on as 1-2.
TEST_F(OpenDoorTest, ASecondCallerOnABusyNodeIsToldSoAndSentBack) {
  doorSession.startUp.environment.nodesFolder = tempDir + "/nodes";
  NodeMonitor first(clock, console), second(clock, console);
  // The first monitor must hold node 3 before the second caller arrives and stays open to the end
  // of the test, so that the third caller meets it as well.
  ASSERT_TRUE(first.Open(tempDir + "/nodes", 3));
  Services().monitor = &second;
  WriteFile("door.cfg", "DOOR32.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  WriteFile("DOOR32.SYS",
            JoinLines({"2", "-1", "38400", "Any", "1", "Ann Lee", "Annie", "10", "45", "1", "3"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(ExpectExit([] {
              // The line is opened first and the node claimed after, so the busy message can still
              // be sent to the caller. The exit code is 0, and the end is recorded as Busy.
              OpenDoor("door.cfg");
              OpenNodeMonitor();
            }),
            0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("node 3 is in a session already"),
            std::string::npos);
  EXPECT_NE(Sent().find("Node 3 is busy with another caller; please call again later."),
            std::string::npos);
  EXPECT_EQ(doorSession.sessionLog.end, EndReason::Busy);
  EXPECT_FALSE(line.line.open);
  EXPECT_FALSE(std::filesystem::exists(tempDir + "/nodes/3-2.sock"));  // given up again

  ResetDoorState();
  // The reset also clears the environment, so the folder has to be named again or the third
  // monitor would not meet the first.
  doorSession.startUp.environment.nodesFolder = tempDir + "/nodes";
  WriteFile("door.cfg", "DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n");
  std::string doorSys = DoorSysText("COM2:", "JOE CALLER");
  // The pattern is five characters long, CR LF 1 CR LF, and the first match is replaced by node 3
  // with its line ends kept.
  doorSys.replace(doorSys.find("\r\n1\r\n"), 5, "\r\n3\r\n");  // line 4, the node
  WriteFile("DOOR.SYS", doorSys);
  NodeMonitor third(clock, console);
  Services().monitor = &third;
  OpenDoor("door.cfg");
  OpenNodeMonitor();
  // The first monitor still holds "3". Getting "3-2" and not "3-3" also shows that the refused
  // second caller gave its name back.
  EXPECT_EQ(third.Label(), "3-2");
  // The monitor is a local of this test while Services() outlives it, so the pointer must be
  // cleared before the monitor is destroyed.
  Services().monitor = nullptr;
}

}  // namespace
