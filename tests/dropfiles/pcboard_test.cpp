// The PCBoard kinds: PCBOARD.SYS, PCBOARD.DAT, the users file and USERS.SYS.
#include <gtest/gtest.h>

#include "dropfiles/drop_files.h"
#include "tests/support/drop_file_text.h"

namespace {

// The directory ends in a backslash because file names are appended directly. The users file lies
// in another directory, so it can be found just through the path in PCBOARD.DAT.
const std::string kDir = "C:\\PCB\\NODE1\\";
const std::string kUsersPath = "C:\\PCB\\MAIN\\USERS";

// Overwrites bytes in place, so the record keeps its length as long as offset plus size stays
// inside it. A longer text would make the record grow and break the fixed layout.
void Put(std::string& record, size_t offset, std::string_view bytes) {
  record.replace(offset, bytes.size(), bytes);
}
// Stores the low byte first: 590 is 0x024E and becomes 4E 02.
void Put16(std::string& record, size_t offset, int v) {
  record[offset] = static_cast<char>(v & 0xFF);
  record[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Text longer than the width is cut off, so the result has exactly the width asked for and the
// next field stays in place.
std::string Padded(std::string_view text, size_t width, char pad = ' ') {
  std::string out(text);
  out.resize(width, pad);
  return out;
}

// Bytes the formats do not name are 0xA5 here, so any that moved would show.
std::string PcboardSys() {
  // Offsets count from zero in a 128-byte record. Text fields are padded to full width, numbers
  // written with Put16 are binary, and the node at 111 is a single byte.
  std::string r(128, '\xA5');
  Put(r, 0, "-1");
  Put(r, 2, " 0");
  Put(r, 4, "-1");
  Put(r, 6, " 0");
  Put(r, 8, " ");
  Put(r, 9, "-1");
  Put(r, 11, "Y");
  Put(r, 12, "A");
  Put(r, 13, "38400");
  Put(r, 18, "14400");
  // Selects the caller's record in the users file, counted from 1. The three records there make 2
  // the middle one.
  Put16(r, 23, 2);
  Put(r, 25, Padded("JOHN", 15, '\0'));  // some boards pad with NULs
  Put(r, 40, Padded("SECRET", 12));
  Put16(r, 52, 590);
  Put16(r, 54, 3);
  Put(r, 56, "09:50");
  Put16(r, 61, 60);
  // Counted in units of 1024 bytes, so the reader reports 500 * 1024 = 512000 bytes allowed.
  Put16(r, 63, 500);
  Put(r, 65, "1");
  Put(r, 80, "ENG ");
  Put(r, 84, Padded("JOHN SMITH", 25));
  Put16(r, 109, 45);
  r[111] = 3;
  Put(r, 125, "1");
  return r;
}

std::string PcboardDat(size_t lineCount = 119) {
  std::vector<std::string> lines;
  for (size_t i = 1; i <= lineCount; ++i) lines.push_back("line " + std::to_string(i));
  if (lineCount >= 29) lines[28] = kUsersPath;
  return JoinLines(lines);
}

std::string UsersRecord() {
  // One 400-byte record. Dates are six digits with the year first, so 880314 is reported as
  // 03-14-88. The security level at 107 is a single byte, which limits what can be written back.
  std::string r(400, '\x5A');
  Put(r, 25, Padded("SPRINGFIELD IL", 24));
  Put(r, 61, Padded("217-555-0102", 13));
  Put(r, 74, Padded("217-555-0101", 13));
  Put(r, 87, "880314");
  Put(r, 98, "Y");
  Put(r, 99, "Z");
  Put(r, 101, "880313");
  r[107] = 110;
  Put16(r, 108, 42);
  r[110] = 23;
  Put16(r, 111, 5);
  Put16(r, 113, 12);
  Put(r, 123, Padded("Nice guy", 30));
  Put16(r, 183, 15);
  Put(r, 185, "941231");
  return r;
}

// Record 2 is the caller's; records 1 and 3 belong to others.
std::string UsersFile() {
  return std::string(400, '1') + UsersRecord() + std::string(400, '3');
}

std::string UsersSys(int version, size_t length) {
  // The record is built at the full 285 bytes so that the alias, which ends at 259 + 26 = 285,
  // fits, and is cut to the wanted length at the end. Version and length are separate, so a test
  // can make them disagree. Level, calls, page length and transfer counts are one or ten above
  // those in the users file, which shows where a value came from.
  std::string r(285, '\x33');
  Put16(r, 0, version);
  Put(r, 40, Padded("JOHN SMITH", 26, '\0'));
  Put(r, 66, Padded("SPRINGFIELD IL", 25, '\0'));
  Put(r, 91, Padded("SECRET", 13, '\0'));
  Put(r, 104, Padded("217-555-0102", 14));
  Put(r, 118, Padded("217-555-0101", 14));
  r[140] = 1;
  Put(r, 141, "Z");
  Put16(r, 145, 120);
  Put16(r, 147, 43);
  r[149] = 24;
  Put16(r, 150, 6);
  Put16(r, 152, 13);
  Put(r, 158, Padded("Nice guy", 31, '\0'));
  Put16(r, 220, 20);
  // The explicit length of 4 is needed because the constant contains NULs, which would otherwise
  // end the string after its first byte.
  Put(r, 254, std::string("\x4D\x00\x00\x00", 4));  // 77 messages
  Put(r, 258, "1");
  Put(r, 259, Padded("JOHNNY", 26, '\0'));
  r.resize(length);
  return r;
}

std::map<std::string, std::string> Kind1Files() {
  return {{kDir + "PCBOARD.SYS", PcboardSys()},
          {kDir + "PCBOARD.DAT", PcboardDat()},
          {kUsersPath, UsersFile()}};
}

// USERS.SYS comes on top of the three files of the other kind, because reading it uses them as
// well.
std::map<std::string, std::string> Kind2Files(int version, size_t length) {
  std::map<std::string, std::string> files = Kind1Files();
  files[kDir + "USERS.SYS"] = UsersSys(version, length);
  return files;
}

// The file name X does not matter: just the directory of the path is used to place the written
// files. The buffers from the read go along, so bytes without a named field can be put back
// unchanged.
WriteResult Write(const DropFileResult& r, int16_t timeLeft, int16_t sysopTimeAdjust = 0) {
  CallerInfo info = r.info;
  info.minutesLeft = timeLeft;
  info.minutesUsed = 13;
  SessionValues session = SessionFrom(r);
  session.sysopTimeAdjust = sysopTimeAdjust;
  return WriteDropFile(r.kind, kDir + "X", info, session, r.buffers, TenOClock());
}

TEST(PcboardSys, ReadsTheCallerFromTheThreeFiles) {
  const DropFileResult r = ReadFiles(DropFileKind::PcboardSys, kDir + "PCBOARD.SYS", Kind1Files());
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  const CallerInfo& c = r.info;
  EXPECT_EQ(r.kind, DropFileKind::PcboardSys);
  EXPECT_EQ(r.flags.localDisplay, -1);
  EXPECT_EQ(c.printerOn, 0);
  EXPECT_EQ(c.pageBell, -1);
  EXPECT_EQ(c.sysopFlag, "");
  EXPECT_EQ(c.errorCorrecting, 1);
  EXPECT_EQ(c.graphicsMode, "Y");
  EXPECT_EQ(r.flags.colourMode, -1);
  EXPECT_EQ(c.nodeChatStatus, "A");
  EXPECT_EQ(c.dteRate, "38400");
  EXPECT_EQ(c.baudText, "14400");
  EXPECT_EQ(c.userRecord, 2);
  EXPECT_EQ(c.firstName, "JOHN");
  EXPECT_EQ(c.password, "SECRET");
  EXPECT_EQ(c.loginMinute, 590);
  EXPECT_EQ(c.loginTime, "09:50");
  EXPECT_EQ(c.timeLimit, 60);
  EXPECT_EQ(c.downloadBytesAllowed, 500 * 1024);
  EXPECT_EQ(c.languageExt, "ENG");
  EXPECT_EQ(c.userName, "JOHN SMITH");
  EXPECT_EQ(c.minutesAllowed, 45);
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(c.comPort, 1);
  EXPECT_EQ(c.usersFilePath, kUsersPath);
  EXPECT_EQ(c.city, "SPRINGFIELD IL");
  EXPECT_EQ(c.homePhone, "217-555-0101");
  EXPECT_EQ(c.lastCallDate, "03-14-88");
  EXPECT_EQ(c.securityLevel, 110);
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.pageLength, 23);
  EXPECT_EQ(c.uploads, 5);
  EXPECT_EQ(c.downloads, 12);
  EXPECT_EQ(c.comment, "Nice guy");
  EXPECT_EQ(c.minutesUsedToday, 15);
  EXPECT_EQ(c.expirationDate, "941231");
  EXPECT_EQ(r.flags.localMode, 0);
}

// The writes come as a list, users file first and PCBOARD.SYS second. The offset is (2 - 1) * 400
// = 400, the start of record 2. PCBOARD.SYS has no offset, as the whole file is replaced.
TEST(PcboardSys, WritesBackIntoTheRecordsRead) {
  const DropFileResult r = ReadFiles(DropFileKind::PcboardSys, kDir + "PCBOARD.SYS", Kind1Files());
  const WriteResult w = Write(r, 35);
  ASSERT_EQ(w.errorNumber, 0);
  ASSERT_EQ(w.files.size(), 2u);

  // The caller's record alone, in place: the other callers' records are not touched.
  EXPECT_EQ(w.files[0].path, kUsersPath);
  EXPECT_EQ(w.files[0].offset, 400);
  EXPECT_EQ(w.files[0].bytes, UsersRecord());

  std::string expected = PcboardSys();
  // Minutes used go from 3 to 13, the value set in Write, and minutes left from 45 to 35. The
  // other bytes stay, the 0xA5 filler included.
  Put16(expected, 54, 13);
  Put16(expected, 109, 35);
  EXPECT_EQ(w.files[1].path, kDir + "PCBOARD.SYS");
  EXPECT_FALSE(w.files[1].offset.has_value());
  EXPECT_EQ(w.files[1].bytes, expected);
}

TEST(PcboardSys, LocalDisplayOffStaysOff) {
  std::map<std::string, std::string> files = Kind1Files();
  Put(files[kDir + "PCBOARD.SYS"], 0, " 0");
  const DropFileResult r = ReadFiles(DropFileKind::PcboardSys, kDir + "PCBOARD.SYS", files);
  EXPECT_EQ(r.flags.localDisplay, 0);
  EXPECT_EQ(Write(r, 35).files[1].bytes.substr(0, 2), " 0");
}

TEST(PcboardSys, PcbdatNamesTheBoardFile) {
  std::map<std::string, std::string> files = Kind1Files();
  files.erase(kDir + "PCBOARD.DAT");
  files["C:\\PCB\\MAIN\\PCBOARD.DAT"] = PcboardDat();
  ReadInputs in;
  in.path = kDir + "PCBOARD.SYS";
  in.pcbdat = "C:\\PCB\\MAIN\\PCBOARD.DAT";
  // The count check comes first because operator[] would insert an empty file for an unknown path
  // and hide that it does not exist.
  in.source = [&files](const std::string& p) -> std::optional<std::string> {
    if (!files.count(p)) return std::nullopt;
    return files[p];
  };
  EXPECT_EQ(ReadDropFile(DropFileKind::PcboardSys, in).outcome, ReadOutcome::Read);
}

// The level has one byte in the users record, and 300 is above 255. The error leaves the list
// empty, so PCBOARD.SYS is not offered for writing either.
TEST(PcboardSys, SecurityAboveAByteCannotBeWritten) {
  DropFileResult r = ReadFiles(DropFileKind::PcboardSys, kDir + "PCBOARD.SYS", Kind1Files());
  r.info.securityLevel = 300;
  const WriteResult w = Write(r, 35);
  EXPECT_EQ(w.errorNumber, 5);
  EXPECT_TRUE(w.files.empty());  // nothing half-written
}

// Each case starts from a working set of files and spoils one thing. A PCBOARD.SYS that does not
// exist is Unreadable, a blank speed ends the read silently with error 0, and the rest are faults.
TEST(PcboardSys, FailuresAndTheirEndings) {
  struct Case {
    const char* what;
    std::function<void(std::map<std::string, std::string>&)> change;
    ReadOutcome outcome;
    int16_t errorNumber;
  };
  const std::string sys = kDir + "PCBOARD.SYS";
  const std::vector<Case> cases = {
      {"missing", [&](auto& f) { f.erase(sys); }, ReadOutcome::Unreadable, 53},
      {"short", [&](auto& f) { f[sys].resize(100); }, ReadOutcome::Fault, 62},
      {"blank speed", [&](auto& f) { Put(f[sys], 18, std::string(5, '\0')); },
       ReadOutcome::EndSilently, 0},
      {"no PCBOARD.DAT", [&](auto& f) { f.erase(kDir + "PCBOARD.DAT"); }, ReadOutcome::Fault, 53},
      {"short PCBOARD.DAT", [&](auto& f) { f[kDir + "PCBOARD.DAT"] = PcboardDat(100); },
       ReadOutcome::Fault, 62},
      {"record 0", [&](auto& f) { Put16(f[sys], 23, 0); }, ReadOutcome::Fault, 63},
      {"record past the end", [&](auto& f) { Put16(f[sys], 23, 9); }, ReadOutcome::Fault, 62},
      {"no users file", [&](auto& f) { f.erase(kUsersPath); }, ReadOutcome::Fault, 53},
      // The caller's record would be written back over the board's own configuration.
      {"users file PCBOARD.DAT itself",
       [&](auto& f) {
         // The path differs in case and slashes, yet must be recognised as the same file. Storing
         // the text under this spelling too makes it openable, so the expected error cannot come
         // from a file that is not found.
         std::string& dat = f[kDir + "PCBOARD.DAT"];
         dat.replace(dat.find(kUsersPath), kUsersPath.size(), "c:/pcb/node1/pcboard.dat");
         f["c:/pcb/node1/pcboard.dat"] = dat;
       },
       ReadOutcome::Fault, 55},
      {"users file PCBOARD.SYS itself",
       [&](auto& f) {
         std::string& dat = f[kDir + "PCBOARD.DAT"];
         dat.replace(dat.find(kUsersPath), kUsersPath.size(), sys);
       },
       ReadOutcome::Fault, 55},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> files = Kind1Files();
    c.change(files);
    const DropFileResult r = ReadFiles(DropFileKind::PcboardSys, sys, files);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.errorNumber, c.errorNumber) << c.what;
    EXPECT_EQ(r.location, 50) << c.what;
  }
}

// USERS.SYS takes precedence over the users file, so the level is 120 and not 110. Fields it does
// not supply, such as the last call and expiry date, still come from the users file. The 258 bytes
// end before the alias.
TEST(UsersSys, Version1450ReadsAndWritesTheShortLayout) {
  const DropFileResult r =
      ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", Kind2Files(1450, 258));
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  const CallerInfo& c = r.info;
  EXPECT_EQ(r.kind, DropFileKind::UsersSys);
  EXPECT_EQ(c.usersSysVersion, 1450);
  EXPECT_EQ(c.userName, "JOHN SMITH");  // NUL padding trimmed
  EXPECT_EQ(c.city, "SPRINGFIELD IL");
  EXPECT_EQ(c.password, "SECRET");
  EXPECT_EQ(c.expertMode, "Y");
  EXPECT_EQ(c.securityLevel, 120);
  EXPECT_EQ(c.timesOn, 43);
  EXPECT_EQ(c.comment, "Nice guy");
  EXPECT_EQ(c.messagesLeft, 77);
  EXPECT_EQ(c.alias, "");
  EXPECT_EQ(c.lastCallDate, "03-14-88");  // from the users file
  EXPECT_EQ(c.expirationDate, "941231");
  EXPECT_EQ(r.buffers.usersSysLength, 258);

  const WriteResult w = Write(r, 35, -10);
  ASSERT_EQ(w.files.size(), 3u);
  std::string expected = UsersSys(1450, 258);
  // Byte 39 held filler when read and is set to 1 on writing, and the clock's time goes in at 134.
  // The minutes at 220 become 20 - 10 = 10.
  expected[39] = 1;
  Put(expected, 134, "10:00 ");
  Put16(expected, 220, 10);      // minutes used today less the sysop's 10 extra
  Put16(expected, 222, 0x878A);  // 31 Dec 1994 as a day number
  EXPECT_EQ(w.files[2].path, kDir + "USERS.SYS");
  EXPECT_EQ(w.files[2].bytes, expected);
  // PCBOARD.SYS: no password, minutes used or language read, the rest as kind 1.
  EXPECT_EQ(r.info.password, "SECRET");
  EXPECT_EQ(w.files[1].bytes.substr(80, 4), "ENG ");
}

// The alias was padded with NULs when read and is padded with blanks to 26 bytes when written,
// after the 1 at offset 258.
TEST(UsersSys, Version1500ReadsAndWritesTheAlias) {
  const DropFileResult r =
      ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", Kind2Files(1500, 285));
  EXPECT_EQ(r.info.alias, "JOHNNY");
  EXPECT_EQ(r.buffers.usersSysLength, 285);
  CallerInfo info = r.info;
  info.alias = "JJ";
  const WriteResult w = WriteDropFile(DropFileKind::UsersSys, kDir + "USERS.SYS", info,
                                      SessionFrom(r), r.buffers, TenOClock());
  ASSERT_EQ(w.files.size(), 3u);
  EXPECT_EQ(w.files[2].bytes.size(), 285u);
  EXPECT_EQ(w.files[2].bytes.substr(258, 27), "1" + Padded("JJ", 26));
}

// The file length overrules the version number. The alias stays empty, and the file is written
// back at 258 bytes instead of being extended.
TEST(UsersSys, LongVersionInAShortFileIsReadAsItsLengthAllows) {
  const DropFileResult r =
      ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", Kind2Files(1500, 258));
  ASSERT_EQ(r.outcome, ReadOutcome::Read);
  EXPECT_EQ(r.buffers.usersSysLength, 258);
  EXPECT_EQ(r.info.alias, "");
  EXPECT_EQ(Write(r, 35).files[2].bytes.size(), 258u);
}

// 127 bytes is one short of the record. A short and an absent PCBOARD.SYS give the same outcome
// here, while the PcboardSys kind tells them apart.
TEST(UsersSys, ShortPcboardSysGivesItsOwnMessage) {
  std::map<std::string, std::string> files = Kind2Files(1450, 258);
  files[kDir + "PCBOARD.SYS"].resize(127);
  EXPECT_EQ(ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", files).outcome,
            ReadOutcome::PcboardSysShort);
  files.erase(kDir + "PCBOARD.SYS");
  EXPECT_EQ(ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", files).outcome,
            ReadOutcome::PcboardSysShort);
  // Rebuilding the set restores PCBOARD.SYS, so the fault comes from USERS.SYS being shorter than
  // 258 bytes.
  files = Kind2Files(1450, 200);
  EXPECT_EQ(ReadFiles(DropFileKind::UsersSys, kDir + "USERS.SYS", files).outcome,
            ReadOutcome::Fault);
}

// For 941231 the sum is 94 * 365 = 34310, plus 23 for the quarter days, 334 for the months before
// December and 31, in all 34698 or 0x878A. That is above 32767, hence the unsigned casts. The
// first of January 1900 is day 1, and empty text gives 0.
TEST(ExpirationDayNumber, DaysFrom1900WithoutLeapYears) {
  EXPECT_EQ(static_cast<uint16_t>(ExpirationDayNumber("941231")), 0x878A);
  EXPECT_EQ(ExpirationDayNumber("000101"), 1);
  EXPECT_EQ(ExpirationDayNumber("010301"), 365 + 59 + 1);
  EXPECT_EQ(ExpirationDayNumber(""), 0);
  EXPECT_EQ(static_cast<uint16_t>(ExpirationDayNumber("99XX01")),
            36159 + 1);  // no month: no offset
}

}  // namespace
