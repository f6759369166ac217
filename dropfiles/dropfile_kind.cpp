/*
 * Maps an upper-cased path to a kind number, then uses that number to choose the reader and, at
 * exit, the writer. The kKinds table serves name matching and location codes, while reading and
 * writing branch on the number in their own switches, so a new kind needs an entry in each place.
 * A successful read passes through Finish, which fills in values common to the formats; a failed
 * one returns with its outcome and error fields instead.
 */
#include "dropfiles/dropfile_kind.h"

#include "dropfiles/drop_files.h"
#include "dropfiles/read_rules.h"

namespace {

// The length test must come first: the sizes are unsigned, so subtracting a longer name from a
// shorter path would wrap round. The comparison is case-sensitive.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A null name marks the kind that is matched by a search for "DORINFO" instead of by its ending.
struct KindRule {
  int16_t kind;
  const char* name;
  int16_t location;  // the code the reader's errors carry
};
// Selection order. Kind 6 is matched by "DORINFO" within the last 12 characters instead.
constexpr KindRule kKinds[] = {
    {kDoor32SysKind, "DOOR32.SYS", 32},
    {1, "PCBOARD.SYS", 50},
    {2, "USERS.SYS", 50},
    {3, "DOOR.SYS", 30},
    {4, "CALLINFO.BBS", 20},
    {6, nullptr, 40},
    {7, "SFDOORS.DAT", 120},
    {8, "USERINFO.DAT", 75},
    {9, "GTUSER.BBS", 45},
    {10, "TRIBBS.SYS", 73},
};

}  // namespace

int16_t DropFileKindOf(std::string_view upperPath) {
  for (const KindRule& rule : kKinds) {
    // "C:\BBS\DORINFO2.DEF" gives kind 6. "DORINFO12.DEF" has 13 characters, so its last 12 start
    // at "ORINFO" and it is not matched.
    const bool match = rule.name ? EndsWith(upperPath, rule.name)
                                 : Right(upperPath, 12).find("DORINFO") != std::string::npos;
    if (match) return rule.kind;
  }
  return 0;
}

// Has to agree with the kinds WriteDropFile handles. Kinds 5, 9 and 11 give false, as does 0 for
// an unknown name.
bool WrittenBackAtExit(int16_t kind) {
  return (kind >= 1 && kind <= 4) || (kind >= 6 && kind <= 8) || kind == 10;
}

// Not the plain opposite of WrittenBackAtExit: kind 0, where no format was found, is false in
// both.
bool ReadOnlyKind(int16_t kind) {
  return kind == 9 || kind == kDoor32SysKind;
}

int16_t LocationCodeOf(int16_t kind) {
  for (const KindRule& rule : kKinds) {
    // Kinds 1 and 2 share code 50, so a location alone does not tell them apart. A kind outside
    // the table gives 0.
    if (rule.kind == kind) return rule.location;
  }
  return 0;
}

namespace {

// The finishing steps after any reader.
void Finish(DropFileResult& result) {
  CallerInfo& info = result.info;
  // A first name the reader supplied is kept. Otherwise "JOHN SMITH" gives "JOHN", while a
  // one-word name leaves the field empty.
  if (info.firstName.empty() && info.userName.find(' ') != std::string::npos) {
    info.firstName = TextBeforeFirstBlank(info.userName);
  }
  // Replaces any localMode the reader set, so baudText alone decides, and only in upper case.
  result.flags.localMode = info.baudText == "LOCAL" ? 1 : 0;
  // Until the first accounting run the time left is what the board gave.
  info.minutesLeft = info.minutesAllowed;
}

DropFileResult Unreadable(int16_t kind, const std::string& path, int16_t location) {
  DropFileResult result;
  result.kind = kind;
  result.outcome = ReadOutcome::Unreadable;
  result.failedPath = path;
  result.location = location;
  result.errorNumber = 53;
  return result;
}

}  // namespace

DropFileResult ReadDropFile(int16_t kind, const ReadInputs& in) {
  DropFileResult result;
  if (kind == 1 || kind == 2) {
    result = ReadPcboardKind(kind, in);
  } else if (kind == 8) {
    // The DOOR.SYS beside it is read first: the last 12 characters replaced.
    const std::string doorSysPath = ReplaceLast(in.path, 12, "DOOR.SYS");
    const std::optional<std::string> doorSys = in.source(doorSysPath);
    // The error names DOOR.SYS with its own kind and location 30, not the USERINFO.DAT that was
    // asked for, so the message points at the file that failed.
    if (!doorSys) return Unreadable(3, doorSysPath, LocationCodeOf(3));
    const std::optional<std::string> bytes = in.source(in.path);
    if (!bytes) return Unreadable(8, in.path, LocationCodeOf(8));
    result = ReadUserinfoDat(*bytes, ReadDoorSys(*doorSys, in.now));
  } else {
    const std::optional<std::string> bytes = in.source(in.path);
    // The file is fetched before the kind is checked: an unknown kind gives Unreadable with
    // location 0 when the file is missing, and Fault when it can be read.
    if (!bytes) return Unreadable(kind, in.path, LocationCodeOf(kind));
    switch (kind) {
      case 3:
        result = ReadDoorSys(*bytes, in.now);
        break;
      case 4:
        result = ReadCallinfoBbs(*bytes, in.now);
        break;
      case 6:
        result = ReadDorinfoDef(*bytes, in.path, in.now);
        break;
      case 7:
        result = ReadSfdoorsDat(*bytes, in.now);
        break;
      case 9:
        result = ReadGtuserBbs(*bytes, in.configLine5, in.configLine6, in.now);
        break;
      case 10:
        result = ReadTribbsSys(*bytes, in.now);
        break;
      case kDoor32SysKind:
        result = ReadDoor32Sys(*bytes, in.now);
        break;
      default:
        result.outcome = ReadOutcome::Fault;
        result.errorNumber = 5;
        return result;
    }
  }
  // Other outcomes carry no complete caller, so their fields stay as the reader left them.
  if (result.outcome == ReadOutcome::Read) Finish(result);
  return result;
}

WriteResult WriteDropFile(int16_t kind, const std::string& path, const CallerInfo& info,
                          const SessionValues& session, const BinaryBuffers& buffers,
                          const DropFileNow& now) {
  // This family can write several files, some of them in place, so it builds its own WriteResult.
  if (kind == 1 || kind == 2) return WritePcboardKind(kind, info, session, buffers, now);
  std::string bytes;
  switch (kind) {
    case 3:
      bytes = WriteDoorSys(info, session);
      break;
    case 4:
      bytes = WriteCallinfoBbs(info, session);
      break;
    case 6:
      bytes = WriteDorinfoDef(info, session);
      break;
    case 7:
      bytes = WriteSfdoorsDat(info, session);
      break;
    case 8:
      bytes = WriteUserinfoDat(info, session);
      break;
    case 10:
      bytes = WriteTribbsSys(info, session);
      break;
    default:
      return {};  // nothing to write for this kind
  }
  WriteResult result;
  // No offset means the whole file at path is replaced.
  result.files.push_back({path, std::nullopt, std::move(bytes)});
  return result;
}
