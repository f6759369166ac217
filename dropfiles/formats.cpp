/*
 * Holds one table row per drop-file format and routes selection, reading and writing through it. A
 * path picks a row by its name rule, the row's reader fetches the bytes and parses them, and
 * Finish then applies the board's differences, checks the time left and settles the owner, local
 * mode and starting minutes. At exit the same row's writer turns the caller and session back into
 * files, unless the row has none. The small adapter functions give readers and writers with
 * different parameters the one signature the table needs.
 */
#include "dropfiles/formats.h"

#include <iterator>

#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/error_codes.h"
#include "platform/number_text.h"

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

DropFileResult Unreadable(DropFileKind kind, const std::string& path, int16_t location) {
  DropFileResult result;
  result.kind = kind;
  result.outcome = ReadOutcome::Unreadable;
  result.failedPath = path;
  result.location = location;
  result.errorNumber = kFileNotFound;
  return result;
}

// What the row's reader gave, as the row's kind.
DropFileResult OfKind(const DropFileFormat& format, DropFileResult result) {
  // Set before Finish runs, because BoardOf and ApplyBoard test the kind to recognise DOOR32.SYS.
  // A Fault result is given its kind here too.
  result.kind = format.kind;
  return result;
}

// A format of one file: its bytes, or the Unreadable result with the format's location.
template <typename Parse>
DropFileResult FromOneFile(const DropFileFormat& format, const ReadInputs& in, Parse&& parse) {
  // The parser gets a view into this string, which lives only until the function returns, so a
  // result must not keep views into it.
  const std::optional<std::string> bytes = in.source(in.path);
  if (!bytes) return Unreadable(format.kind, in.path, format.location);
  return OfKind(format, parse(*bytes));
}

// The reader is a template argument, not a captured value, so each instance is a plain function
// whose address fits the row's FormatReader pointer.
template <DropFileResult (*Read)(std::string_view bytes, const DropFileNow& now)>
DropFileResult ReadOneFile(const DropFileFormat& format, const ReadInputs& in) {
  return FromOneFile(format, in, [&in](std::string_view bytes) { return Read(bytes, in.now); });
}

// The path goes along because the node number comes from the file name: DORINFO2.DEF is node 2.
DropFileResult ReadDorinfoFile(const DropFileFormat& format, const ReadInputs& in) {
  return FromOneFile(
      format, in, [&in](std::string_view bytes) { return ReadDorinfoDef(bytes, in.path, in.now); });
}

// The port and node come from the two configuration lines, since the file itself does not supply
// them.
DropFileResult ReadGtuserFile(const DropFileFormat& format, const ReadInputs& in) {
  return FromOneFile(format, in, [&in](std::string_view bytes) {
    return ReadGtuserBbs(bytes, in.configLine5, in.configLine6, in.now);
  });
}

// The DOOR.SYS beside it is read first: the last 12 characters replaced.
DropFileResult ReadUserinfoFiles(const DropFileFormat& format, const ReadInputs& in) {
  const std::string doorSysPath = ReplaceLast(in.path, 12, "DOOR.SYS");
  const std::optional<std::string> doorSys = in.source(doorSysPath);
  // DOOR.SYS is tried first, so when both files are missing it is the one reported.
  if (!doorSys) return Unreadable(DropFileKind::DoorSys, doorSysPath, kLocationDoorSys);
  const std::optional<std::string> bytes = in.source(in.path);
  if (!bytes) return Unreadable(format.kind, in.path, format.location);
  // USERINFO.DAT is read over the DOOR.SYS result, and the combined result then takes this row's
  // kind.
  return OfKind(format, ReadUserinfoDat(*bytes, ReadDoorSys(*doorSys, in.now)));
}

// Passes all the inputs on, because this family fetches several files and not just the one at
// in.path.
DropFileResult ReadPcboardFiles(const DropFileFormat& format, const ReadInputs& in) {
  return ReadPcboardKind(format.kind, in);
}

template <std::string (*Write)(const CallerInfo& info, const SessionValues& session)>
WriteResult WriteWholeFile(const DropFileFormat&, const std::string& path, const CallerInfo& info,
                           const SessionValues& session, const BinaryBuffers&, const DropFileNow&) {
  WriteResult result;
  result.files.push_back({path, std::nullopt, Write(info, session)});
  return result;
}

// The path is ignored: the buffers hold the paths and records kept from start-up, and the family's
// writer works from those.
WriteResult WritePcboardFiles(const DropFileFormat& format, const std::string&,
                              const CallerInfo& info, const SessionValues& session,
                              const BinaryBuffers& buffers, const DropFileNow& now) {
  return WritePcboardKind(format.kind, info, session, buffers, now);
}

using K = DropFileKind;
using R = NameRule;
// Row order is selection order. A null writer makes a format read only, and rows that leave out
// the last value get ownNode false, so DOOR32.SYS alone claims its node.
constexpr DropFileFormat kFormats[] = {
    {K::Door32Sys, "DOOR32.SYS", R::EndsWithName, kLocationDoor32Sys, ReadOneFile<ReadDoor32Sys>,
     nullptr, false, true},
    {K::PcboardSys, "PCBOARD.SYS", R::EndsWithName, kLocationPcboard, ReadPcboardFiles,
     WritePcboardFiles, true},
    {K::UsersSys, "USERS.SYS", R::EndsWithName, kLocationPcboard, ReadPcboardFiles,
     WritePcboardFiles, true},
    {K::DoorSys, "DOOR.SYS", R::EndsWithName, kLocationDoorSys, ReadOneFile<ReadDoorSys>,
     WriteWholeFile<WriteDoorSys>, false},
    {K::CallinfoBbs, "CALLINFO.BBS", R::EndsWithName, kLocationCallinfoBbs,
     ReadOneFile<ReadCallinfoBbs>, WriteWholeFile<WriteCallinfoBbs>, false},
    {K::DorinfoDef, "DORINFO1.DEF", R::DorinfoInLast12, kLocationDorinfoDef, ReadDorinfoFile,
     WriteWholeFile<WriteDorinfoDef>, false},
    {K::SfdoorsDat, "SFDOORS.DAT", R::EndsWithName, kLocationSfdoorsDat,
     ReadOneFile<ReadSfdoorsDat>, WriteWholeFile<WriteSfdoorsDat>, false},
    {K::UserinfoDat, "USERINFO.DAT", R::EndsWithName, kLocationUserinfoDat, ReadUserinfoFiles,
     WriteWholeFile<WriteUserinfoDat>, false},
    {K::GtuserBbs, "GTUSER.BBS", R::EndsWithName, kLocationGtuserBbs, ReadGtuserFile, nullptr,
     false},
    {K::TribbsSys, "TRIBBS.SYS", R::EndsWithName, kLocationTribbsSys, ReadOneFile<ReadTribbsSys>,
     WriteWholeFile<WriteTribbsSys>, false},
};

bool Names(const DropFileFormat& format, std::string_view upperPath) {
  switch (format.nameRule) {
    case NameRule::EndsWithName:
      return EndsWith(upperPath, format.fileName);
    case NameRule::DorinfoInLast12:
      // The search covers 12 characters, so it also finds the shorter "DORINFO.DEF", whose window
      // begins one character before the name.
      return Right(upperPath, 12).find("DORINFO") != std::string::npos;
  }
  return false;
}

// DOOR32.SYS line 4 names the board's software; the other formats name none.
const BoardQuirks* BoardOf(const DropFileResult& result, const ReadSettings& settings) {
  // The sysop's choice wins for every format. Without one, only DOOR32.SYS can be recognised; for
  // the rest nullptr means no board is applied and result.board stays Unknown.
  if (settings.board != nullptr) return settings.board;
  if (result.kind != DropFileKind::Door32Sys) return nullptr;
  return BoardBySoftware(KeptLine(result.info, 4));
}

void ApplyBoard(const BoardQuirks& board, DropFileResult& result) {
  result.board = board.board;
  // For other formats the board is only recorded; the corrections below concern DOOR32.SYS fields.
  if (result.kind != DropFileKind::Door32Sys) return;
  CallerInfo& info = result.info;
  if (board.door32TimeLeft == TimeUnit::Seconds) {
    // Goes back to the line's text as a 32-bit number, since seconds can pass the 16-bit range:
    // "36000" gives 600 minutes. Part minutes are dropped, so "59" gives 0.
    info.minutesAllowed = ClampInt16(Int32Value(info.timeLeftText) / 60);
  }
  // Type 0 with a handle of 0 or more is taken as a telnet socket. This must precede the relay
  // test below, so that a board with both settings goes from 0 to 2 and then to 1.
  if (board.localCommTypeIsTelnet && info.commType == 0 && info.commHandle >= 0) {
    info.commType = 2;
  }
  // The line layer handles telnet on comm type 2 only: a relay's plain bytes are read as the
  // serial type's are.
  if (board.socketIsRelay && info.commType == 2) info.commType = 1;
}

std::optional<OddTime> CheckTime(const CallerInfo& info) {
  if (info.timeLeftLine == 0) return std::nullopt;
  const std::string& text = info.timeLeftText;
  // The place where the first digit must stand: past one sign if there is one. "-5" passes and is
  // then found negative, while "-" alone is not a number.
  const size_t digit = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  const char* what = nullptr;
  // Blank is tested first, since an empty text would also meet the next condition and be reported
  // as not a number.
  if (text.empty()) {
    what = "blank";
  } else if (digit >= text.size() || text[digit] < '0' || text[digit] > '9') {
    what = "not a number";  // what a number starts with; "45 min" still reads as 45
  } else if (NumericValue(text) < 0) {
    what = "negative";
  }
  if (what == nullptr) return std::nullopt;
  return OddTime{info.timeLeftLine, text, what};
}

// The finishing steps after any reader.
void Finish(DropFileResult& result, const ReadSettings& settings) {
  CallerInfo& info = result.info;
  // The board goes first because it may recompute minutesAllowed. The sysop's assumed minutes can
  // then replace that, and minutesLeft is copied last so that it gets the final value.
  if (const BoardQuirks* board = BoardOf(result, settings)) ApplyBoard(*board, result);
  result.oddTime = CheckTime(info);
  // Without the setting the odd time is still reported, but the minutes already read stand.
  if (result.oddTime && settings.unreadableMinutes) {
    info.minutesAllowed = *settings.unreadableMinutes;
  }
  // An alias of blanks counts as none and falls back to the user name, so choosing Alias does not
  // leave a wrestler with a blank owner.
  const bool byAlias = settings.owner == OwnerName::Alias && !Trim(info.alias).empty();
  info.ownerName = byAlias ? info.alias : info.userName;
  if (info.firstName.empty() && info.userName.find(' ') != std::string::npos) {
    info.firstName = TextBeforeFirstBlank(info.userName);
  }
  // The test is on baudText as the reader left it, and it overrides a localMode set earlier, such
  // as by the GTUSER.BBS reader.
  result.flags.localMode = info.baudText == "LOCAL" ? 1 : 0;
  // Until the first accounting run the time left is what the board gave.
  info.minutesLeft = info.minutesAllowed;
}

}  // namespace

// The table lasts as long as the program, so this span and the row pointers returned below may be
// kept.
std::span<const DropFileFormat> DropFileFormats() {
  return kFormats;
}

const DropFileFormat* FormatOf(DropFileKind kind) {
  for (const DropFileFormat& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

const DropFileFormat* SelectFormat(std::string_view upperPath) {
  for (const DropFileFormat& format : kFormats) {
    // The first match wins, so a new row whose name ends with another row's name must stand before
    // it.
    if (Names(format, upperPath)) return &format;
  }
  return nullptr;
}

bool InPcboardFamily(DropFileKind kind) {
  const DropFileFormat* format = FormatOf(kind);
  // The null test covers DropFileKind::None, which has no row and so belongs to no family.
  return format != nullptr && format->pcboardFamily;
}

DropFileResult ReadDropFile(DropFileKind kind, const ReadInputs& in) {
  const DropFileFormat* format = FormatOf(kind);
  // One result for both ways out: a second local, moved from on its own path, led GCC 12 to
  // warn of sysopName's optional string as maybe uninitialized.
  DropFileResult result;
  if (format == nullptr) {
    result.outcome = ReadOutcome::Fault;
    result.errorNumber = kIllegalFunctionCall;
  } else {
    result = format->read(*format, in);
    // A read that failed skips the finishing steps, so ownerName and minutesLeft are not set by
    // them.
    if (result.outcome == ReadOutcome::Read) Finish(result, in.settings);
  }
  return result;
}

WriteResult WriteDropFile(DropFileKind kind, const std::string& path, const CallerInfo& info,
                          const SessionValues& session, const BinaryBuffers& buffers,
                          const DropFileNow& now) {
  const DropFileFormat* format = FormatOf(kind);
  // The null test must come before WrittenBack, which reads the row. The empty result has error
  // number 0, so a read-only format is not taken for a failed write.
  if (format == nullptr || !format->WrittenBack()) return {};  // nothing to write for this kind
  return format->write(*format, path, info, session, buffers, now);
}
