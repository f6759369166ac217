// The PCBoard kinds: PCBOARD.SYS (128 bytes), PCBOARD.DAT (text, line 29 names the users file),
// the users file (400-byte records) and, for USERS.SYS, USERS.SYS itself (258 or 285 bytes).
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/record_table.h"
#include "dropfiles/text_lines.h"
#include "platform/error_codes.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// The least PCBOARD.SYS may hold, and the part of it that is parsed; a longer file is still kept
// whole for writing back.
constexpr size_t kPcboardSysLength = 128;
constexpr size_t kUsersRecordLength = 400;
// The long layout adds 27 bytes to the short one: the alias flag at 258 and 26 characters of
// alias, 258 + 1 + 26 = 285.
constexpr int kUsersSysShort = 258, kUsersSysLong = 285;
constexpr size_t kPcboardDatLines = 119;

// PCBOARD.SYS.
void LocalDisplay(std::string_view record, ReadContext& c) {
  c.flags.localDisplay = RecordText(record, 0, 2) == "-1" ? -1 : 0;
}
// The value written comes from the session, not from the flag that LocalDisplay set at reading.
// Both texts are two characters wide and so fill the field.
bool WriteLocalDisplay(std::string& record, const RecordWriteContext& c) {
  PutRecordText(record, 0, 2, c.session.localDisplay != 0 ? "-1" : " 0");
  return true;
}
// The file's "-1" becomes 1 here, unlike the -1 of the display flag. The table gives this field no
// writer, so its bytes go back as they were read.
void ErrorCorrecting(std::string_view record, ReadContext& c) {
  c.info.errorCorrecting = RecordText(record, 9, 2) == "-1" ? 1 : 0;
}
// One byte sets two values, the Y/N text that WriteGraphics puts back and the -1/0 colour flag.
// Anything but a capital Y counts as N.
void Graphics(std::string_view record, ReadContext& c) {
  const bool on = RecordByte(record, 11) == 'Y';
  c.info.graphicsMode = on ? "Y" : "N";
  c.flags.colourMode = on ? -1 : 0;
}
bool WriteGraphics(std::string& record, const RecordWriteContext& c) {
  PutRecordText(record, 11, 1, c.info.graphicsMode);
  return true;
}
// Offset 63: the download allowance in kilobytes.
void DownloadAllowance(std::string_view record, ReadContext& c) {
  // The largest 16-bit count, 32767, gives 33553408 bytes, which fits the 32-bit field.
  c.info.downloadBytesAllowed = RecordInt16(record, 63) * 1024;
}
bool WriteDownloadAllowance(std::string& record, const RecordWriteContext& c) {
  const int32_t bytes = c.info.downloadBytesAllowed;
  // Rounds down to whole kilobytes on both sides of zero: 2047 bytes give 1, and -1 gives -((1 +
  // 1023) / 1024) = -1 where plain division would give 0. Widening to 64 bits first keeps the
  // negation of the lowest 32-bit value from overflowing.
  const int64_t kilobytes =
      bytes >= 0 ? bytes / 1024 : -((-static_cast<int64_t>(bytes) + 1023) / 1024);
  PutRecordInt16(record, 63, ClampInt16(kilobytes));
  return true;
}
void MinutesAllowed(std::string_view record, ReadContext& c) {
  c.info.minutesAllowed = RecordInt16(record, 109);
}
// Offset 109 is read as the minutes allowed but written as the minutes left, so the board gets
// back what remains of the caller's time.
bool WriteMinutesLeft(std::string& record, const RecordWriteContext& c) {
  PutRecordInt16(record, 109, c.info.minutesLeft);
  return true;
}
// Offset 125: the port as a digit character.
void PortDigit(std::string_view record, ReadContext& c) {
  const uint8_t digit = RecordByte(record, 125);
  // A character that is no digit gives port 0; '3' gives 3.
  c.info.comPort = digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

// Each row gives offset, width, conversion and field, then the kinds that read it and the kinds
// that write it, then its own reader and writer. Name and password are read here for kKind1 only,
// because the USERS.SYS kind takes them from its own record. The record number at offset 23 later
// locates the caller in the users file.
const ByteRule kPcboardSys[] = {
    {0, 2, Bin::Custom, {}, kBothKinds, kBothKinds, LocalDisplay, WriteLocalDisplay},
    {2, 2, Bin::MinusOne, &CI::printerOn, kBothKinds, kBothKinds},
    {4, 2, Bin::MinusOne, &CI::pageBell, kBothKinds, kBothKinds},
    {6, 2, Bin::MinusOne, &CI::callerAlarm, kBothKinds, kBothKinds},
    {8, 1, Bin::Text, &CI::sysopFlag, kBothKinds, kBothKinds},
    {9, 2, Bin::Custom, {}, kBothKinds, 0, ErrorCorrecting},
    {11, 1, Bin::Custom, {}, kBothKinds, kBothKinds, Graphics, WriteGraphics},
    {12, 1, Bin::Text, &CI::nodeChatStatus, kBothKinds, kBothKinds},
    {13, 5, Bin::Text, &CI::dteRate, kBothKinds},
    {18, 5, Bin::UpperText, &CI::baudText, kBothKinds},
    {23, 2, Bin::Int16, &CI::userRecord, kBothKinds},
    {25, 15, Bin::Text, &CI::firstName, kBothKinds},
    {40, 12, Bin::Text, &CI::password, kKind1},
    {52, 2, Bin::Int16, &CI::loginMinute, kBothKinds},
    {54, 2, Bin::Int16, &CI::minutesUsed, kKind1, kBothKinds},
    {56, 5, Bin::Text, &CI::loginTime, kBothKinds},
    {61, 2, Bin::Int16, &CI::timeLimit, kBothKinds},
    {63, 2, Bin::Custom, {}, kBothKinds, kBothKinds, DownloadAllowance, WriteDownloadAllowance},
    {65, 1, Bin::Text, &CI::conference, kBothKinds},
    {80, 4, Bin::Text, &CI::languageExt, kKind1, kKind1},
    {84, 25, Bin::Text, &CI::userName, kKind1},
    {109, 2, Bin::Custom, {}, kBothKinds, kBothKinds, MinutesAllowed, WriteMinutesLeft},
    {111, 1, Bin::Byte, &CI::node, kBothKinds},
    {125, 1, Bin::Custom, {}, kBothKinds, 0, PortDigit},
};

// The users file keeps the last call as YYMMDD; CallerInfo as MM-DD-YY.
void LastCallDate(std::string_view record, ReadContext& c) {
  const std::string d = RecordText(record, 87, 6);
  // Mid counts from 1, so "240315" is taken apart as 03, 15 and 24 and becomes "03-15-24".
  c.info.lastCallDate = Mid(d, 3, 2) + "-" + Mid(d, 5, 2) + "-" + Mid(d, 1, 2);
}
bool WriteLastCallDate(std::string& record, const RecordWriteContext& c) {
  const std::string& d = c.info.lastCallDate;
  // The reverse of LastCallDate: in "03-15-24" the year starts at character 7, the month at 1 and
  // the day at 4, which gives "240315".
  PutRecordText(record, 87, 6, Mid(d, 7, 2) + Mid(d, 1, 2) + Mid(d, 4, 2));
  return true;
}

// Most rows are read for kKind1 only but written for both kinds: with USERS.SYS the values come
// from that file, and the exit still brings the users file up to date. The last call date, last
// new-files scan and expiration date are read for both, since no row of kUsersSys reads them.
const ByteRule kUsersFile[] = {
    {25, 24, Bin::Text, &CI::city, kKind1, kBothKinds},
    {61, 13, Bin::Text, &CI::dataPhone, kKind1, kBothKinds},
    {74, 13, Bin::Text, &CI::homePhone, kKind1, kBothKinds},
    {87, 6, Bin::Custom, {}, kBothKinds, kBothKinds, LastCallDate, WriteLastCallDate},
    {98, 1, Bin::Text, &CI::expertMode, kKind1, kBothKinds},
    {99, 1, Bin::Text, &CI::defaultProtocol, kKind1, kBothKinds},
    {101, 6, Bin::Text, &CI::lastNewFilesScan, kBothKinds, kBothKinds},
    {107, 1, Bin::Byte, &CI::securityLevel, kKind1, kBothKinds},
    {108, 2, Bin::Int16, &CI::timesOn, kKind1, kBothKinds},
    {110, 1, Bin::Byte, &CI::pageLength, kKind1, kBothKinds},
    {111, 2, Bin::Int16, &CI::uploads, kKind1, kBothKinds},
    {113, 2, Bin::Int16, &CI::downloads, kKind1, kBothKinds},
    {123, 30, Bin::Text, &CI::comment, kKind1, kBothKinds},
    {183, 2, Bin::Int16, &CI::minutesUsedToday, kKind1},
    {185, 6, Bin::Text, &CI::expirationDate, kBothKinds, kBothKinds},
};

// USERS.SYS, read for the USERS.SYS kind only.
bool WriteUpdateMark(std::string& record, const RecordWriteContext&) {
  PutRecordByte(record, 39, 1);
  return true;
}
// The time is that of the writing, from the context's clock, not the caller's login time.
bool WriteLastCallTime(std::string& record, const RecordWriteContext& c) {
  PutRecordText(record, 134, 6, HourMinute(c.now));
  return true;
}
// Only the byte value 1 means expert. This byte is not written back; a changed expertMode reaches
// the board through offset 98 of the users file.
void ExpertByte(std::string_view record, ReadContext& c) {
  c.info.expertMode = RecordByte(record, 140) == 1 ? "Y" : "N";
}
bool WriteMinutesUsedToday(std::string& record, const RecordWriteContext& c) {
  // The sum is made in 64 bits and then limited to the 16-bit field, so 30000 + 5000 is stored as
  // 32767 and does not wrap to a negative number.
  PutRecordInt16(record, 220,
                 ClampInt16(int64_t{c.session.sysopTimeAdjust} + c.info.minutesUsedToday));
  return true;
}
// USERS.SYS wants a day number here, while CallerInfo holds the YYMMDD text that came from the
// users file.
bool WriteExpirationDay(std::string& record, const RecordWriteContext& c) {
  PutRecordInt16(record, 222, ExpirationDayNumber(c.info.expirationDate));
  return true;
}
// The 285-byte layout adds an alias: offset 258 "0" says there is none.
void Alias(std::string_view record, ReadContext& c) {
  // The reader is handed only the bytes of the chosen layout, so the size tells the two layouts
  // apart.
  if (record.size() < kUsersSysLong) return;
  c.info.alias = RecordByte(record, 258) == '0' ? "" : RecordText(record, 259, 26);
}
bool WriteAlias(std::string& record, const RecordWriteContext& c) {
  // The layout length is tested, not the size of the record: the buffer holds the whole file,
  // which can be 285 bytes or more even when it was read as the short layout.
  if (c.layoutLength == kUsersSysLong) PutRecordText(record, 259, 26, c.info.alias);
  return true;
}

// Offsets 154, 226, 228, 232, 236 and 250 are carried: the buffer keeps them.
const ByteRule kUsersSys[] = {
    {0, 2, Bin::Int16, &CI::usersSysVersion, kKind2},
    {39, 1, Bin::Custom, {}, 0, kKind2, nullptr, WriteUpdateMark},
    {40, 26, Bin::Text, &CI::userName, kKind2},
    {66, 25, Bin::Text, &CI::city, kKind2},
    {91, 13, Bin::Text, &CI::password, kKind2},
    {104, 14, Bin::Text, &CI::dataPhone, kKind2},
    {118, 14, Bin::Text, &CI::homePhone, kKind2},
    {134, 6, Bin::Custom, {}, 0, kKind2, nullptr, WriteLastCallTime},
    {140, 1, Bin::Custom, {}, kKind2, 0, ExpertByte},
    {141, 1, Bin::Text, &CI::defaultProtocol, kKind2, kKind2},
    {145, 2, Bin::Int16, &CI::securityLevel, kKind2, kKind2},
    {147, 2, Bin::Int16, &CI::timesOn, kKind2},
    {149, 1, Bin::Byte, &CI::pageLength, kKind2, kKind2},
    {150, 2, Bin::Int16, &CI::uploads, kKind2, kKind2},
    {152, 2, Bin::Int16, &CI::downloads, kKind2, kKind2},
    {158, 31, Bin::Text, &CI::comment, kKind2},
    {220, 2, Bin::Int16, &CI::minutesUsedToday, kKind2, kKind2, nullptr, WriteMinutesUsedToday},
    {222, 2, Bin::Custom, {}, 0, kKind2, nullptr, WriteExpirationDay},
    {254, 4, Bin::Int32, &CI::messagesLeft, kKind2, kKind2},
    {258, 27, Bin::Custom, {}, kKind2, kKind2, Alias, WriteAlias},
};

// Takes the result by value and returns it, so whatever had been read before the failure travels
// along with the outcome.
DropFileResult Fail(DropFileResult result, ReadOutcome outcome, int16_t errorNumber) {
  result.outcome = outcome;
  result.location = kLocationPcboard;
  result.errorNumber = errorNumber;
  return result;
}

// The caller's 400-byte record of the users file, or what of it the file holds.
std::optional<std::string> UsersRecord(const ReadInputs& in, const std::string& path,
                                       int64_t offset) {
  // When the caller supplies a range reader, only the one record is fetched and not the whole
  // users file.
  if (in.sourceRange) return in.sourceRange(path, offset, kUsersRecordLength);
  std::optional<std::string> whole = in.source(path);
  if (!whole) return std::nullopt;
  const auto from = static_cast<size_t>(offset);
  // An offset at or past the end gives an empty string, not nullopt, so the caller can tell a
  // record that isn't there from a file that isn't there. The offset must not be negative; the
  // check on userRecord sees to that.
  return from < whole->size() ? whole->substr(from, kUsersRecordLength) : std::string();
}

}  // namespace

// Counts days from 1900 by 365.25 days a year plus the days before the month plus the day.
// "260315" gives 26 * 36525 / 100 = 9496, then + 15 + 59 = 9570.
int16_t ExpirationDayNumber(std::string_view yymmdd) {
  static constexpr int kMonthOffset[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int64_t years = RoundHalfEven(NumericValue(Mid(yymmdd, 1, 2)));  // years after 1900
  const int64_t month = RoundHalfEven(NumericValue(Mid(yymmdd, 3, 2)));
  const int64_t day = RoundHalfEven(NumericValue(Mid(yymmdd, 5, 2)));
  const int64_t scaled = years * 36525;
  // Working in hundredths of a day keeps to whole numbers, and the second branch rounds negative
  // values down as well.
  int64_t value = (scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100)) + day;
  // A month outside 1 to 12 adds nothing, which also keeps the table index in range.
  if (month >= 1 && month <= 12) value += kMonthOffset[month - 1];
  // Keeps the low 16 bits, so large day numbers come out negative: "991231" counts 36524 days and
  // is stored as 36524 - 65536 = -29012.
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// Whether two of the board's paths, as its files write them, name one file: DOS paths, so
// without regard to case or to which slash.
namespace {

// Compares spellings only, after trimming, upper-casing and turning the slashes one way:
// "C:\PCB\USERS" equals "c:/pcb/users ".
bool SameBoardPath(std::string_view a, std::string_view b) {
  const auto spelled = [](std::string_view path) {
    std::string text = UpperCase(Trim(path));
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
  };
  return spelled(a) == spelled(b);
}

bool IsOneOf(std::string_view path, std::initializer_list<std::string_view> others) {
  return std::any_of(others.begin(), others.end(),
                     [&](std::string_view other) { return SameBoardPath(path, other); });
}

}  // namespace

// The files are read in the order they depend on each other: PCBOARD.SYS gives the record number,
// PCBOARD.DAT the path of the users file, and only then can the caller's record be found;
// USERS.SYS comes last. The raw bytes go into result.buffers, which WritePcboardKind needs at
// exit. The first problem ends the reading.
DropFileResult ReadPcboardKind(DropFileKind kind, const ReadInputs& in) {
  DropFileResult result;
  result.kind = kind;
  const uint8_t kindBit = kind == DropFileKind::PcboardSys ? kKind1 : kKind2;
  CallerInfo& info = result.info;
  BinaryBuffers& buffers = result.buffers;
  ReadContext context{info, result.flags, in.now};

  // "USERS.SYS" is nine characters long, so replacing the last nine gives PCBOARD.SYS in the same
  // directory.
  buffers.pcboardSysPath =
      kind == DropFileKind::PcboardSys ? in.path : ReplaceLast(in.path, 9, "PCBOARD.SYS");
  const std::optional<std::string> sys = in.source(buffers.pcboardSysPath);
  if (kind == DropFileKind::PcboardSys) {
    // Only this case reports Unreadable and names the failed path. For the USERS.SYS kind, a
    // missing and a short PCBOARD.SYS both give PcboardSysShort.
    if (!sys) {
      result.outcome = ReadOutcome::Unreadable;
      result.failedPath = buffers.pcboardSysPath;
      result.location = kLocationPcboard;
      result.errorNumber = kFileNotFound;
      return result;
    }
    if (sys->size() < kPcboardSysLength) return Fail(result, ReadOutcome::Fault, kInputPastEnd);
  } else if (!sys || sys->size() < kPcboardSysLength) {
    return Fail(result, ReadOutcome::PcboardSysShort, kInputPastEnd);
  }
  // The whole file is kept, not just the 128 parsed bytes, so anything after them is there to be
  // written back.
  buffers.pcboardSys = *sys;
  ReadRecord(kPcboardSys, std::string_view(*sys).substr(0, kPcboardSysLength), kindBit, context);
  // An empty baud field ends the run with error number 0, before PCBOARD.DAT or the users file is
  // opened.
  if (info.baudText.empty()) return Fail(result, ReadOutcome::EndSilently, 0);

  // A configured pcbdat path wins. Otherwise the path is derived from the drop file: for
  // PCBOARD.SYS the last three characters, SYS, become DAT; for USERS.SYS the whole nine-character
  // name is replaced.
  const std::string datPath = !in.pcbdat.empty() ? in.pcbdat
                              : kind == DropFileKind::PcboardSys
                                  ? ReplaceLast(Trim(in.path), 3, "DAT")
                                  : ReplaceLast(in.path, 9, "PCBOARD.DAT");
  const std::optional<std::string> dat = in.source(datPath);
  if (!dat) return Fail(result, ReadOutcome::Fault, kFileNotFound);
  const std::vector<std::string> lines = SplitLines(*dat, kPcboardDatLines);
  if (lines.size() < kPcboardDatLines) return Fail(result, ReadOutcome::Fault, kInputPastEnd);
  info.usersFilePath = lines[28];  // line 29, as read

  // Record numbers start at 1, so zero or less would give a position before the start of the file.
  if (info.userRecord <= 0) return Fail(result, ReadOutcome::Fault, kBadRecordNumber);
  // The path in CallerInfo stays as it was read; the trimmed copy is the one used for opening and
  // writing back.
  buffers.usersFilePath = Trim(info.usersFilePath);
  // A users file that is one of the drop files themselves would have the caller's record
  // written back over the board's own configuration.
  if (IsOneOf(buffers.usersFilePath, {datPath, buffers.pcboardSysPath, in.path})) {
    return Fail(result, ReadOutcome::Fault, kFileAlreadyOpen);
  }
  // Record 3, for example, starts at 2 * 400 = 800.
  buffers.usersRecordOffset = (int64_t{info.userRecord} - 1) * kUsersRecordLength;
  const std::optional<std::string> users =
      UsersRecord(in, buffers.usersFilePath, buffers.usersRecordOffset);
  if (!users) return Fail(result, ReadOutcome::Fault, kFileNotFound);
  // A record cut off by the end of the file is refused, since WritePcboardKind accepts a buffer of
  // exactly 400 bytes only.
  if (users->size() < kUsersRecordLength) return Fail(result, ReadOutcome::Fault, kInputPastEnd);
  buffers.usersRecord = *users;
  ReadRecord(kUsersFile, buffers.usersRecord, kindBit, context);
  if (kind == DropFileKind::PcboardSys) return result;

  buffers.usersSysPath = in.path;
  const std::optional<std::string> usersSys = in.source(in.path);
  if (!usersSys) return Fail(result, ReadOutcome::Fault, kFileNotFound);
  if (usersSys->size() < kUsersSysShort) return Fail(result, ReadOutcome::Fault, kInputPastEnd);
  buffers.usersSys = *usersSys;
  // A version asking for the long layout in a file too short for it is read as what it holds.
  const int16_t version = RecordInt16(*usersSys, 0);
  // Both conditions must hold for the long layout: version 1500 in a 270-byte file is read as 258
  // bytes, and so is version 1450 in a 285-byte file. The length is remembered so that WriteAlias
  // follows the same choice at exit.
  buffers.usersSysLength =
      version >= 1500 && usersSys->size() >= kUsersSysLong ? kUsersSysLong : kUsersSysShort;
  ReadRecord(kUsersSys, std::string_view(*usersSys).substr(0, buffers.usersSysLength), kKind2,
             context);
  return result;
}

// Builds the new contents in memory and returns them with their paths; nothing is stored on disk
// here. Each record starts as a copy of the bytes read at start-up and only the rows meant for
// this kind are changed, so fields the tables don't cover survive.
WriteResult WritePcboardKind(DropFileKind kind, const CallerInfo& info,
                             const SessionValues& session, const BinaryBuffers& buffers,
                             const DropFileNow& now) {
  WriteResult result;
  const uint8_t kindBit = kind == DropFileKind::PcboardSys ? kKind1 : kKind2;
  const RecordWriteContext context{info, session, now, buffers.usersSysLength};
  auto fail = [&](int16_t errorNumber) {
    // Empties the list so that a failure on a later file doesn't hand back the earlier ones alone.
    result.files.clear();
    result.location = kLocationPcboard;
    result.errorNumber = errorNumber;
    return result;
  };
  if (buffers.pcboardSys.size() < kPcboardSysLength ||
      buffers.usersRecord.size() != kUsersRecordLength ||
      (kind == DropFileKind::UsersSys && buffers.usersSys.size() < kUsersSysShort)) {
    return fail(kBadRecordNumber);  // nothing was read at start to write back into
  }

  std::string usersRecord = buffers.usersRecord;
  if (!WriteRecord(kUsersFile, usersRecord, kindBit, context)) return fail(kIllegalFunctionCall);
  // This entry carries an offset because it is a single record inside the users file; the other
  // entries hold a complete file and have none.
  result.files.push_back({buffers.usersFilePath, buffers.usersRecordOffset, usersRecord});

  std::string sys = buffers.pcboardSys;
  WriteRecord(kPcboardSys, sys, kindBit, context);
  result.files.push_back({buffers.pcboardSysPath, std::nullopt, sys});

  if (kind == DropFileKind::UsersSys) {
    // The copy has the full length of the file read, so bytes beyond the chosen layout are
    // returned too.
    std::string usersSys = buffers.usersSys;
    if (!WriteRecord(kUsersSys, usersSys, kKind2, context)) return fail(kIllegalFunctionCall);
    result.files.push_back({buffers.usersSysPath, std::nullopt, usersSys});
  }
  return result;
}
