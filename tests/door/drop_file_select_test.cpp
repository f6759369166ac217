/*
 * Checks how a drop file is found from a DOS path, read into callerInfo and doorSession, and
 * written back with the caller's new values. The usual course is to lay out a board's files in the
 * working directory, call SelectAndReadDropFile, change a field such as minutesLeft, call
 * WriteBackDropFile and read the files again. The write-back relies on the kind and file that the
 * selection stored, so it comes second. The other tests follow the ways in which this ends early:
 * a quiet exit, a message, the error handler or a thrown FileFault.
 */
#include "door/drop_file_select.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door/door_exit.h"
#include "platform/files.h"
#include "tests/support/door_fixture.h"
#include "tests/support/drop_file_text.h"

namespace {

namespace fs = std::filesystem;

// Makes the directories on the way and replaces the whole file if there is one.
void WriteFile(const std::string& path, const std::string& bytes) {
  const fs::path dir = fs::path(path).parent_path();
  if (!dir.empty()) fs::create_directories(dir);
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file gives a text that no check expects, so the test fails with a readable value.
std::string FileText(const std::string& path) {
  return ReadWholeFile(path).value_or("<missing>");
}

// The indexes count from 0, so lines[18], the minutes left, is the file's 19th line. The port
// decides between a remote and a local session.
std::vector<std::string> DoorSysLines(const std::string& port = "COM1:") {
  std::vector<std::string> lines(52);
  lines[0] = port;
  lines[1] = "19200";
  lines[3] = "1";
  lines[5] = "Y";
  lines[9] = "JOHN SMITH";
  lines[13] = "SECRET";
  lines[18] = "45";
  lines[19] = "GR";
  lines[43] = "09:50";
  return lines;
}

class DropFileSelect : public DoorTest {
 protected:
  // Refers to the session's own map, so what a test sets here is what FormDropFilePath reads.
  std::map<std::string, std::string>& pcboard = doorSession.startUp.environment.pcboard;
};

// The path is trimmed and put in capitals, and the tokens are replaced by the variables' values. A
// variable that is not set becomes nothing, which leaves the two backslashes around it side by
// side.
TEST_F(DropFileSelect, PathTokensFromTheEnvironment) {
  pcboard["PCBNODE"] = "3";
  EXPECT_EQ(FormDropFilePath("  c:\\pcb\\%pcbnode%\\door.sys "), "C:\\PCB\\3\\DOOR.SYS");
  pcboard.erase("PCBNODE");
  EXPECT_EQ(FormDropFilePath("C:\\PCB\\%PCBNODE%\\DOOR.SYS"), "C:\\PCB\\\\DOOR.SYS");
  pcboard["PCBDRIVE"] = "d:";  // values go in unchanged
  pcboard["PCBDIR"] = "\\pcb";
  pcboard["WCNODEID"] = "7";
  // "d:" and "\\pcb" keep their small letters, so the capitals must be made before the values go
  // in. The second %PCBDIR% stays as it is.
  EXPECT_EQ(FormDropFilePath("%PCBDRIVE%%PCBDIR%\\N%WCNODEID%\\%PCBDIR%"),
            "d:\\pcb\\N7\\%PCBDIR%");  // only the first of each
}

// The path arrives in capitals while the board's file is in small letters. The door must find that
// file and later write to the same one, keeping its access rights.
TEST_F(DropFileSelect, FindsTheBoardsSpellingAndWritesBackToThatFile) {
  WriteFile("bbs/node1/door.sys", JoinLines(DoorSysLines(), "\n"));
  // Rights that a newly made file would hardly get by chance, so the check after the write-back
  // shows that they were carried over.
  chmod("bbs/node1/door.sys", 0640);
  SelectAndReadDropFile(FormDropFilePath("BBS\\NODE1\\DOOR.SYS"));
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::DoorSys);
  EXPECT_EQ(callerInfo.userName, "JOHN SMITH");
  EXPECT_EQ(callerInfo.firstName, "JOHN");
  EXPECT_EQ(callerInfo.comPort, 1);
  EXPECT_EQ(doorSession.terminal.localMode, 0);
  EXPECT_EQ(doorSession.terminal.localDisplay, -1);
  EXPECT_EQ(doorSession.terminal.colourMode, -1);
  EXPECT_EQ(callerInfo.minutesLeft, 45);

  callerInfo.minutesLeft = 35;
  WriteBackDropFile();
  const std::vector<std::string> written = CrLfLines(FileText("bbs/node1/door.sys"));
  ASSERT_EQ(written.size(), 32u);
  EXPECT_EQ(written[18], "35");
  EXPECT_EQ(written[13], "SECRET");
  EXPECT_FALSE(fs::exists("BBS"));  // no second file in another spelling
  struct stat st {};
  ASSERT_EQ(stat("bbs/node1/door.sys", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(fs::directory_iterator("bbs/node1")->path().filename(), "door.sys");  // no leftovers
}

TEST_F(DropFileSelect, ADropFileReachedThroughALinkIsWrittenBackToTheFileItNames) {
  WriteFile("board/node1/DOOR.SYS", JoinLines(DoorSysLines(), "\n"));
  fs::create_directories("door");
  // A relative target counts from the link's own directory, door, hence the "..".
  fs::create_symlink("../board/node1/DOOR.SYS", "door/DOOR.SYS");
  SelectAndReadDropFile(FormDropFilePath("DOOR\\DOOR.SYS"));
  EXPECT_EQ(callerInfo.minutesLeft, 45);
  callerInfo.minutesLeft = 44;
  WriteBackDropFile();
  // The board reads its own file: the new minutes are there, and the link stays a link.
  EXPECT_EQ(CrLfLines(FileText("board/node1/DOOR.SYS"))[18], "44");
  EXPECT_TRUE(fs::is_symlink("door/DOOR.SYS"));
}

// COM0: means that nobody is on a line: the session is local and the speed reads "LOCAL". The
// board still expects its file back with the new minutes.
TEST_F(DropFileSelect, LocalPortGivesALocalSessionThatStillWritesBack) {
  WriteFile("DOOR.SYS", JoinLines(DoorSysLines("COM0:")));
  SelectAndReadDropFile("DOOR.SYS");
  EXPECT_EQ(doorSession.terminal.localMode, 1);
  EXPECT_EQ(callerInfo.baudText, "LOCAL");
  callerInfo.minutesLeft = 40;
  WriteBackDropFile();
  EXPECT_EQ(CrLfLines(FileText("DOOR.SYS"))[18], "40");
}

// A name that is no known drop file ends the door with code 0 after a beep, a message on the local
// screen and a wait of about three seconds. Nothing goes to a caller, and no kind is stored.
TEST_F(DropFileSelect, UnknownNameGivesTheConfigurationError) {
  const int64_t before = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { SelectAndReadDropFile("C:\\BBS\\CHAIN.TXT"); }), 0);
  EXPECT_EQ(console.Beeps(), 1u);
  EXPECT_EQ(Screen(1, 4),
            "\n"
            "Configuration error!  You must specify the path to one of the following:\n"
            "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\n"
            "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS");
  EXPECT_GE(clock.LocalMillis() - before, 2900);
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::None);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(DropFileSelect, MissingDropFileIsReportedWithItsLocation) {
  RemoteCaller(true, true);
  // The error handler draws its own screen afterwards: look during the wait before it.
  std::string row19;
  Cell at20;
  // The clock calls this during a wait. Only the first look is kept, because row19 is no longer
  // empty after it.
  clock.duringFixedWait = [&] {
    if (row19.empty()) {
      row19 = Row(19);
      at20 = console.At(19, 20);
    }
  };
  const int64_t start = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { SelectAndReadDropFile("C:\\BBS\\DORINFO1.DEF"); }), kErrorExitCode);
  EXPECT_EQ(clock.LocalMillis() - start, 2000) << "the error stop's one wait, as for the others";
  // The text starts at column 20, so 19 blanks stand before it.
  EXPECT_EQ(row19, std::string(19, ' ') + "Error reading System File!!");
  EXPECT_EQ(at20.attr, 12);
  EXPECT_EQ(doorSession.error.number, 53);
  EXPECT_EQ(doorSession.error.location, 40);
  EXPECT_NE(FileText("LINTEL.ERR").find("53"), std::string::npos);
  EXPECT_EQ(Sent().find("Error reading System File"), std::string::npos);  // local screen only
}

TEST_F(DropFileSelect, CheckDropFileReadableReturnsForAReadableFile) {
  WriteFile("x/TRIBBS.SYS", "1\r\n");
  // The name is found whatever its case. The second argument is the location that the error
  // handler reports if the file cannot be read, as the next call shows.
  CheckDropFileReadable("X\\tribbs.sys", 73);
  EXPECT_EQ(doorSession.error.number, 0);
  EXPECT_EQ(ExpectExit([] { CheckDropFileReadable("nothing", 73); }), kErrorExitCode);
  EXPECT_EQ(doorSession.error.location, 73);
}

// USERINFO.DAT has no port, so COM2 comes from the DOOR.SYS in the same directory. Its own values
// win where both have one: the speed is 14400 and not DOOR.SYS's 19200.
TEST_F(DropFileSelect, UserinfoDatReadsTheDoorSysBesideItAndWritesOnlyItself) {
  WriteFile("bbs/door.sys", JoinLines(DoorSysLines("COM2:")));
  WriteFile("bbs/userinfo.dat", JoinLines({"JOHN SMITH", "14400", "", "", "N", "09:50", "", "45"}));
  const std::string doorSysBefore = FileText("bbs/door.sys");
  SelectAndReadDropFile("BBS/USERINFO.DAT");
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::UserinfoDat);
  EXPECT_EQ(callerInfo.comPort, 2);
  EXPECT_EQ(callerInfo.baudText, "14400");
  callerInfo.minutesLeft = 30;
  WriteBackDropFile();
  EXPECT_EQ(CrLfLines(FileText("bbs/userinfo.dat")).at(7), "30");
  // Eight lines were read, but the write-back gives the full 19.
  EXPECT_EQ(CrLfLines(FileText("bbs/userinfo.dat")).size(), 19u);
  EXPECT_EQ(FileText("bbs/door.sys"), doorSysBefore);
}

TEST_F(DropFileSelect, GtuserTakesPortAndNodeFromTheConfiguration) {
  WriteFile("GTUSER.BBS", "A JOHN SMITH X 2400 ANSI 12/01/94 60 45 x 09:50\r\n");
  doorSession.startUp.configLine5 = "2";
  doorSession.startUp.configLine6 = "4";
  SelectAndReadDropFile("GTUSER.BBS");
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::GtuserBbs);
  EXPECT_EQ(callerInfo.comPort, 2);
  EXPECT_EQ(callerInfo.node, 4);
  EXPECT_EQ(doorSession.terminal.colourMode, -1);
}

// The sysop in the file's last line wins over the configured one, and the name is split into first
// and last name again.
TEST_F(DropFileSelect, TribbsReplacesTheSysopsNames) {
  doorSession.board.sysopName = "From Config";
  WriteFile("TRIBBS.SYS", JoinLines({"1", "JOHN SMITH", "PW", "10", "N", "Y", "45", "", "", "", "1",
                                     "1", "2400", "2400", "", "N", "Board", "Sam Sysop"}));
  SelectAndReadDropFile("TRIBBS.SYS");
  EXPECT_EQ(doorSession.board.sysopName, "Sam Sysop");
  EXPECT_EQ(doorSession.board.sysopFirstName, "Sam");
  EXPECT_EQ(doorSession.board.sysopLastName, "Sysop");
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
}

TEST_F(DropFileSelect, FaultWhileWritingBackGoesToTheErrorHandlerWithoutThePassword) {
  WriteFile("gone/DOOR.SYS", JoinLines(DoorSysLines()));
  SelectAndReadDropFile("GONE/DOOR.SYS");
  // The directory disappears between reading and writing, so the write-back has no place to go.
  fs::remove_all("gone");
  EXPECT_EQ(ExpectExit([] { WriteBackDropFile(); }), kErrorExitCode);
  EXPECT_EQ(doorSession.error.location, 30);
  EXPECT_NE(doorSession.error.number, 0);
  // The password was read with the other lines and is held for the write-back. Neither the log nor
  // the error screen may show it.
  EXPECT_EQ(FileText("LINTEL.ERR").find("SECRET"), std::string::npos);
  EXPECT_EQ(Screen(1, 25).find("SECRET"), std::string::npos);
}

// PCBOARD.SYS with the few fields these tests look at; the rest blank.
std::string PcboardSys(const char* speed, int userRecord) {
  std::string r(128, ' ');
  r.replace(0, 2, "-1");
  // The speed must be exactly five characters: any other length would shift the fields behind it.
  r.replace(18, 5, speed);
  // The record number takes two bytes, the low one first: 5000 is 19 * 256 + 136, so byte 23 holds
  // 136 and byte 24 holds 19.
  r[23] = static_cast<char>(userRecord & 0xFF);
  r[24] = static_cast<char>(userRecord >> 8);
  r.replace(84, 10, "JOHN SMITH");
  r[109] = 45;
  r[110] = 0;
  r[125] = '1';
  return r;
}

std::string PcboardDat() {
  std::vector<std::string> lines(119, "x");
  lines[28] = "PCB\\MAIN\\USERS";
  return JoinLines(lines);
}

// Records are 400 bytes and count from 1, so record 2 covers bytes 400 to 799. The write-back may
// touch only those.
TEST_F(DropFileSelect, PcboardUsersRecordIsWrittenInPlace) {
  WriteFile("pcb/node1/pcboard.sys", PcboardSys("2400 ", 2));
  WriteFile("pcb/node1/pcboard.dat", PcboardDat());
  std::string users = std::string(400, 'A') + std::string(400, ' ') + std::string(400, 'C');
  users[400 + 107] = 20;  // security level
  WriteFile("pcb/main/users", users);
  SelectAndReadDropFile("PCB/NODE1/PCBOARD.SYS");
  EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::PcboardSys);
  EXPECT_EQ(callerInfo.userName, "JOHN SMITH");
  EXPECT_EQ(callerInfo.securityLevel, 20);

  // Meanwhile another node updates its caller's record; that must survive our write-back.
  std::string meanwhile = FileText("pcb/main/users");
  meanwhile.replace(800, 400, std::string(400, 'D'));
  WriteFile("pcb/main/users", meanwhile);
  callerInfo.minutesLeft = 30;
  callerInfo.timesOn = 9;
  WriteBackDropFile();
  const std::string after = FileText("pcb/main/users");
  ASSERT_EQ(after.size(), 1200u);
  EXPECT_EQ(after.substr(0, 400), std::string(400, 'A'));
  EXPECT_EQ(after.substr(800), std::string(400, 'D'));
  // Byte 108 of the record holds the number of calls; the minutes go to byte 109 of PCBOARD.SYS
  // instead.
  EXPECT_EQ(after[400 + 108], 9);
  EXPECT_EQ(FileText("pcb/node1/pcboard.sys")[109], 30);
}

TEST_F(DropFileSelect, ABigBoardsUsersFileIsReadAtTheCallersRecordOnly) {
  // 5000 callers make 2 MB, over what a drop file may hold; the door needs 400 bytes of it.
  WriteFile("pcb/node1/pcboard.sys", PcboardSys("2400 ", 5000));
  WriteFile("pcb/node1/pcboard.dat", PcboardDat());
  WriteFile("pcb/main/users", "");
  // Grows the empty file to 2,000,000 zero bytes without writing them out.
  fs::resize_file("pcb/main/users", 5000 * 400);
  std::string record(400, 'R');
  record[107] = 20;  // security level
  // Opened for reading and writing, because opening for writing alone would empty the file. Record
  // 5000 starts at 4999 * 400 = 1,999,600.
  std::fstream("pcb/main/users", std::ios::in | std::ios::out | std::ios::binary).seekp(4999 * 400)
      << record;
  SelectAndReadDropFile("PCB/NODE1/PCBOARD.SYS");
  EXPECT_EQ(callerInfo.securityLevel, 20);
  callerInfo.timesOn = 9;
  WriteBackDropFile();
  // Asks for 500 bytes where 400 should be left; getting exactly 400 shows that nothing was added
  // behind the last record.
  const std::optional<std::string> after = ReadFileRange("pcb/main/users", 4999 * 400, 500);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), 400u);
  EXPECT_EQ((*after)[108], 9);
  EXPECT_EQ(fs::file_size("pcb/main/users"), 5000u * 400);
}

TEST_F(DropFileSelect, AFileThatIsNoRegularFileOrTooLargeIsAFaultOfItsReader) {
  fs::create_directories("pipe");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so the
  // reader has to notice the kind of file instead of waiting.
  ASSERT_EQ(mkfifo("pipe/DOOR.SYS", 0644), 0);
  WriteFile("pipe/USERINFO.DAT", JoinLines({"JOHN SMITH", "14400"}));
  // One byte over the limit of 1 MiB, 1,048,576 bytes, which the message must name.
  WriteFile("big/TRIBBS.SYS", std::string((1 << 20) + 1, '\n'));
  struct Case {
    const char* path;
    int16_t errorNumber, location;
    std::string named, cause;
  };
  // The location belongs to the reader that met the fault. Selecting USERINFO.DAT therefore
  // reports 30 and the DOOR.SYS beside it, as if that had been selected.
  const Case cases[] = {
      {"PIPE/DOOR.SYS", 75, 30, "pipe/DOOR.SYS", "a FIFO"},
      {"PIPE/USERINFO.DAT", 75, 30, "pipe/DOOR.SYS", "a FIFO"},  // the DOOR.SYS beside it
      {"BIG/TRIBBS.SYS", 14, 73, "big/TRIBBS.SYS", "1048576"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // These faults leave as an exception, not through an exit, so the test catches them itself.
    try {
      SelectAndReadDropFile(c.path);
      ADD_FAILURE() << "read";
    } catch (const FileFault& fault) {
      EXPECT_EQ(fault.errorNumber, c.errorNumber);
      EXPECT_EQ(fault.location, c.location);
      const std::string what = fault.what();
      EXPECT_NE(what.find(c.named), std::string::npos) << what;
      EXPECT_NE(what.find(c.cause), std::string::npos) << what;
    }
    EXPECT_EQ(doorSession.dropFile.kind, DropFileKind::None);
  }
}

// A blank speed in PCBOARD.SYS is no fault: the door ends with code 0, and without a message or a
// log entry.
TEST_F(DropFileSelect, PcboardBlankSpeedEndsWithoutAWord) {
  WriteFile("PCBOARD.SYS", PcboardSys("     ", 1));
  EXPECT_EQ(ExpectExit([] { SelectAndReadDropFile("PCBOARD.SYS"); }), 0);
  // The 25 rows are joined by 24 line ends, so this means an empty screen.
  EXPECT_EQ(Screen(1, 25), std::string(24, '\n'));
  EXPECT_FALSE(fs::exists("LINTEL.ERR"));
}

// Selecting USERS.SYS also needs the PCBOARD.SYS beside it, which has 5 bytes here instead of 128.
// This gets a message, a beep and code 0, and does not reach the error log.
TEST_F(DropFileSelect, ShortPcboardSysOfUsersSysHasItsOwnMessage) {
  WriteFile("PCBOARD.SYS", "short");
  WriteFile("USERS.SYS", std::string(258, '\0'));
  EXPECT_EQ(ExpectExit([] { SelectAndReadDropFile("USERS.SYS"); }), 0);
  EXPECT_NE(Screen(1, 3).find("Error reading PCBOARD.SYS"), std::string::npos);
  EXPECT_EQ(console.Beeps(), 1u);
  EXPECT_FALSE(fs::exists("LINTEL.ERR"));
}

}  // namespace
