#pragma once
// The drop-file readers (GETSYS) and writers (PUTSYS). Readers take the file's bytes, the time of
// day where a format needs it, and for the PCBoard kinds a way to fetch the other files; they
// return what they read. Writers take what they store and return the bytes to write.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/board_quirks.h"
#include "dropfiles/caller_info.h"
#include "dropfiles/kinds.h"

// The clock reading a reader or writer needs (the login time of formats that give none).
struct DropFileNow {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The session values the writers store besides CallerInfo.
struct SessionValues {
  int16_t localMode = 0, localDisplay = 0, ansiMode = 0, sysopTimeAdjust = 0;
  std::string sysopName;
};

// The binary records of the PCBoard kinds as read at start-up: they are written back from these
// buffers, so every byte no field names keeps its value.
struct BinaryBuffers {
  std::string pcboardSysPath, pcboardSys;
  std::string usersFilePath, usersRecord;  // one 400-byte record
  int64_t usersRecordOffset = 0;
  std::string usersSysPath, usersSys;  // the whole file
  int usersSysLength = 0;              // 258 or 285: the layout it was read with
};

// How a read ended when it did not give a caller.
enum class ReadOutcome : uint8_t {
  Read,
  Unreadable,       // "Error reading System File!!", then error 53 with the location code
  EndSilently,      // PCBOARD.SYS with a blank connect speed: the door ends without a word
  PcboardSysShort,  // USERS.SYS: "Error reading PCBOARD.SYS", then the door ends
  Fault,            // the kit's error handler, with location and error number
};

// A time-left line that holds no time (blank, not a number, negative): which line, and what.
struct OddTime {
  int16_t line = 0;
  std::string value;
  std::string what;  // "blank", "not a number" or "negative"
  bool operator==(const OddTime&) const = default;
};

struct DropFileResult {
  DropFileKind kind = DropFileKind::None;
  BoardKind board = BoardKind::Unknown;  // the board whose row was applied
  std::optional<OddTime> oddTime;
  CallerInfo info;
  DropFileFlags flags;
  BinaryBuffers buffers;
  ReadOutcome outcome = ReadOutcome::Read;
  std::string failedPath;  // Unreadable: the file that could not be read
  int16_t location = 0, errorNumber = 0;
};

// Gives the bytes of a file by the path a reader formed, or nullopt when it cannot be read.
using FileSource = std::function<std::optional<std::string>(const std::string& path)>;
// Gives length bytes from offset of a file (fewer where it ends), or nullopt when it cannot be
// read: one record of a board's users file, which may hold thousands.
using FileRangeSource = std::function<std::optional<std::string>(const std::string& path,
                                                                 int64_t offset, size_t length)>;

// Which name owns a wrestler.
enum class OwnerName : uint8_t { RealName, Alias };

// The sysop's settings for reading.
struct ReadSettings {
  const BoardQuirks* board = nullptr;  // the sysop's choice; nullptr: recognised from the file
  OwnerName owner = OwnerName::RealName;
  // The minutes to assume when the time-left line holds no time; unset: read as the format
  // reads it (blank and words as 0, a negative number as it is).
  std::optional<int16_t> unreadableMinutes;
};

struct ReadInputs {
  std::string path;  // the formed drop-file path (upper case)
  FileSource source;
  FileRangeSource sourceRange;  // unset: cut from what source gives
  DropFileNow now;
  std::string pcbdat;                    // environment variable PCBDAT
  std::string configLine5, configLine6;  // GTUSER.BBS port and node
  ReadSettings settings;
};

// Runs the reader of kind's row (which fetches its files through inputs.source), then the
// finishing steps shared by all formats: the board's row, the time check, the wrestler's owner.
DropFileResult ReadDropFile(DropFileKind kind, const ReadInputs& inputs);

// One file to write at exit: the whole file replaced, or bytes put in place at offset.
struct FileWrite {
  std::string path;
  std::optional<int64_t> offset;
  std::string bytes;
};
struct WriteResult {
  std::vector<FileWrite> files;
  int16_t location = 0, errorNumber = 0;  // nonzero errorNumber: nothing may be written
};

// The writer of kind's row for the drop file read from path; nothing for a read-only kind.
WriteResult WriteDropFile(DropFileKind kind, const std::string& path, const CallerInfo& info,
                          const SessionValues& session, const BinaryBuffers& buffers,
                          const DropFileNow& now);

// The readers and writers one by one, reached through the rows (ReadDropFile, WriteDropFile):
// the row gives a reader's result its kind. The text writers give the file's bytes, CR LF line
// ends.
DropFileResult ReadDoorSys(std::string_view bytes, const DropFileNow& now);
std::string WriteDoorSys(const CallerInfo& info, const SessionValues& session);
DropFileResult ReadDorinfoDef(std::string_view bytes, std::string_view path,
                              const DropFileNow& now);
std::string WriteDorinfoDef(const CallerInfo& info, const SessionValues& session);
DropFileResult ReadGtuserBbs(std::string_view bytes, std::string_view configLine5,
                             std::string_view configLine6, const DropFileNow& now);
DropFileResult ReadTribbsSys(std::string_view bytes, const DropFileNow& now);
std::string WriteTribbsSys(const CallerInfo& info, const SessionValues& session);
DropFileResult ReadSfdoorsDat(std::string_view bytes, const DropFileNow& now);
std::string WriteSfdoorsDat(const CallerInfo& info, const SessionValues& session);
DropFileResult ReadCallinfoBbs(std::string_view bytes, const DropFileNow& now);
std::string WriteCallinfoBbs(const CallerInfo& info, const SessionValues& session);
// Read over the result of the DOOR.SYS beside it.
DropFileResult ReadUserinfoDat(std::string_view bytes, DropFileResult overDoorSys);
std::string WriteUserinfoDat(const CallerInfo& info, const SessionValues& session);
DropFileResult ReadDoor32Sys(std::string_view bytes, const DropFileNow& now);
// The PCBoard family: PCBOARD.SYS, PCBOARD.DAT, the users file and (for USERS.SYS) USERS.SYS.
DropFileResult ReadPcboardKind(DropFileKind kind, const ReadInputs& inputs);
WriteResult WritePcboardKind(DropFileKind kind, const CallerInfo& info,
                             const SessionValues& session, const BinaryBuffers& buffers,
                             const DropFileNow& now);

// USERS.SYS offset 222: the day number of a YYMMDD date, low 16 bits.
int16_t ExpirationDayNumber(std::string_view yymmdd);
