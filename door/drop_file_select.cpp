#include "door/drop_file_select.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "door/door_exit.h"
#include "door/error_texts.h"
#include "door/game_settings.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/formats.h"
#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// Drop files are a few hundred bytes to a few kilobytes (of a PCBoard users file only the
// caller's record is read); 1 MB is far above any real one.
constexpr size_t kMaxDropFileBytes = 1 << 20;
// A few short lines; anything near this is not the sysop's settings.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

DropFileNow Now() {
  const LocalTime t = BreakDown(TheClock().LocalMillis());
  return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::string Environment(const char* name) {
  return doorSession.startUp.environment.Pcboard(name);
}

void ReplaceFirst(std::string& text, const std::string& token, const std::string& value) {
  const size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), value);
}

// The ending of these start-up failures, as it always was (exit code 0, no error notice); the
// session log counts it an error.
[[noreturn]] void EndAtStartUp() {
  doorSession.sessionLog.end = EndReason::Error;
  throw DoorExit{0};
}

// The drop file and the cause, for the board's log of the door's standard error.
void SayOnStandardError(const std::string& path, const std::string& cause) {
  std::fprintf(stderr, "tanglemat: drop file %s: %s\n", path.c_str(), cause.c_str());
}

[[noreturn]] void ConfigurationError(const std::string& path) {
  LocalConsole& console = Console();
  console.Beep();
  console.Write(
      "\r\n"
      "Configuration error!  You must specify the path to one of the following:\r\n"
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
      "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS\r\n");
  SayOnStandardError(path,
                     "not a drop file the door reads (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, "
                     "CALLINFO.BBS, USERINFO.DAT, SFDOORS.DAT, GTUSER.BBS, TRIBBS.SYS, "
                     "PCBOARD.SYS, USERS.SYS)");
  PauseSeconds(3);
  EndAtStartUp();
}

[[noreturn]] void PcboardSysShort(const std::string& path) {
  LocalConsole& console = Console();
  console.Beep();
  console.Write("Error reading PCBOARD.SYS\r\n");
  SayOnStandardError(path, "PCBOARD.SYS is shorter than its 128 bytes");
  PauseOrLocalKey(4);
  EndAtStartUp();
}

// The words for a reader's fault: the file, and the error's text.
std::string FaultCause(const std::string& path, const DropFileFormat* format, int16_t errorNumber) {
  const bool pcboard = format != nullptr && format->pcboardFamily;
  return std::string(pcboard ? "PCBoard files of drop file " : "drop file ") + path + ": " +
         ErrorText(errorNumber);
}

void ApplyFlags(const DropFileFlags& flags) {
  DoorSession& s = doorSession;
  if (flags.localMode) s.terminal.localMode = *flags.localMode;
  if (flags.localDisplay) s.terminal.localDisplay = *flags.localDisplay;
  if (flags.colourMode) s.terminal.colourMode = *flags.colourMode;
  if (flags.ansiMode) s.terminal.ansiMode = *flags.ansiMode;
  if (flags.sysopName) s.board.sysopName = *flags.sysopName;
  if (flags.sysopFirstName) s.board.sysopFirstName = *flags.sysopFirstName;
  if (flags.sysopLastName) s.board.sysopLastName = *flags.sysopLastName;
}

// One of the files a reader asks for, remembered as found on disk. A fault gets the location
// of the reader the file belongs to (the DOOR.SYS beside a USERINFO.DAT has its own).
template <typename Read>
std::optional<std::string> ReadForReader(DropFileState& state, const DropFileFormat& format,
                                         const std::string& wanted, Read&& read) {
  const std::string found = ResolvePath(wanted);
  std::optional<std::string> bytes;
  try {
    bytes = read(found);
  } catch (const FileFault& fault) {
    const DropFileFormat* own = SelectFormat(UpperCase(wanted));
    throw FileFault(fault.errorNumber, (own != nullptr ? *own : format).location,
                    std::string("drop file ") + fault.what());
  }
  if (bytes) state.opened[wanted] = found;
  return bytes;
}

std::string OpenedPath(const std::string& path) {
  const std::map<std::string, std::string>& opened = doorSession.dropFile.opened;
  const auto found = opened.find(path);
  return found != opened.end() ? found->second : ResolvePath(path);
}

// The session plays on with what the reading made of the line; the sysop learns of it in
// LINTEL.ERR, on standard error and in the session's log line.
void WarnOddTime(const std::string& path, const OddTime& odd, int16_t minutes) {
  const bool assumed = doorSession.startUp.settings.reading.unreadableMinutes.has_value();
  const std::string text = "drop file " + OpenedPath(path) + " line " + std::to_string(odd.line) +
                           ": minutes left \"" + odd.value + "\" is " + odd.what + "; " +
                           (assumed ? "unreadable-minutes gives " : "read as ") +
                           std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  LogWarning(text);
  doorSession.sessionLog.warning = text;
}

}  // namespace

std::string FormDropFilePath(const std::string& configLine1) {
  std::string path = UpperCase(Trim(configLine1));
  for (const char* token : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    ReplaceFirst(path, std::string("%") + token + "%", Environment(token));
  }
  return path;
}

void SelectAndReadDropFile(const std::string& path) {
  const DropFileFormat* selected = SelectFormat(path);
  if (selected == nullptr) ConfigurationError(path);
  const DropFileFormat& format = *selected;

  // What an earlier read left is forgotten; the kind is set once this read has succeeded.
  DropFileState& state = doorSession.dropFile;
  state.path = path;
  state.opened.clear();
  state.buffers = BinaryBuffers{};
  ReadInputs inputs;
  inputs.path = path;
  inputs.now = Now();
  inputs.pcbdat = Environment("PCBDAT");
  inputs.configLine5 = doorSession.startUp.configLine5;
  inputs.configLine6 = doorSession.startUp.configLine6;
  inputs.settings = doorSession.startUp.settings.reading;
  inputs.source = [&format](const std::string& wanted) {
    return ReadForReader(doorSession.dropFile, format, wanted, [](const std::string& found) {
      return ReadWholeFile(found, kMaxDropFileBytes);
    });
  };
  inputs.sourceRange = [&format](const std::string& wanted, int64_t offset, size_t length) {
    return ReadForReader(doorSession.dropFile, format, wanted, [&](const std::string& found) {
      return ReadFileRange(found, offset, length);
    });
  };

  DropFileResult result = ReadDropFile(format.kind, inputs);
  switch (result.outcome) {
    case ReadOutcome::Read:
      break;
    case ReadOutcome::Unreadable:
      CheckDropFileReadable(result.failedPath, result.location);
      // It became readable after the read failed.
      ReportError(result.location, kFileNotFound, FaultCause(path, &format, kFileNotFound));
    case ReadOutcome::EndSilently:
      SayOnStandardError(path, "the connect speed is blank, which ends the door at once");
      EndAtStartUp();
    case ReadOutcome::PcboardSysShort:
      PcboardSysShort(path);
    case ReadOutcome::Fault:
      ReportError(result.location, result.errorNumber,
                  FaultCause(path, &format, result.errorNumber));
  }
  if (result.oddTime) WarnOddTime(path, *result.oddTime, result.info.minutesAllowed);
  callerInfo = std::move(result.info);
  doorSession.dropFile.kind = result.kind;
  ApplyFlags(result.flags);
  state.buffers = std::move(result.buffers);
}

void CheckDropFileReadable(const std::string& path, int16_t location) {
  try {
    if (ReadFileStart(path, 0)) return;
  } catch (const FileFault& fault) {
    throw FileFault(fault.errorNumber, location, std::string("drop file ") + fault.what());
  }
  const std::string cause = "drop file " + path + ": " + std::strerror(errno);
  // The notice stands on the error screen: one 2-s stop, as every other start-up error has, not
  // a wait of its own before it.
  ReportError(location, kFileNotFound, cause, "Error reading System File!!");
}

void WriteBackDropFile() {
  const DoorSession& s = doorSession;
  const SessionValues session{s.terminal.localMode, s.terminal.localDisplay,
                              s.terminal.writeBackAnsiMode.value_or(s.terminal.ansiMode),
                              s.timing.sysopTimeAdjust, s.board.sysopName};
  const DropFileState& state = s.dropFile;
  const std::string& path = state.path.empty() ? s.startUp.dropFilePath : state.path;
  const WriteResult result =
      WriteDropFile(state.kind, path, callerInfo, session, state.buffers, Now());
  const DropFileFormat* format = FormatOf(doorSession.dropFile.kind);
  if (result.errorNumber != 0) {
    ReportError(result.location, result.errorNumber,
                FaultCause(path, format, result.errorNumber) + " (writing it back)");
  }
  for (const FileWrite& file : result.files) {
    const std::string target = OpenedPath(file.path);
    try {
      if (file.offset) {
        WriteFileAt(target, *file.offset, file.bytes);
      } else {
        ReplaceFileContents(target, file.bytes);
      }
    } catch (const FileFault& fault) {
      ReportError(format != nullptr ? format->location : 0, fault.errorNumber,
                  std::string("drop file write-back: ") + fault.what());
    }
  }
}

void ReadGameSettings() {
  const std::string path = ResolvePath(kGameSettingsName);
  std::optional<std::string> text;
  try {
    if (!FileExists(path)) return;
    text = ReadRequiredFile(path, kMaxSettingsBytes, kLocationConfigOpen, "settings file");
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  }
  GameSettingsRead read = ParseGameSettings(*text);
  if (!read.error.empty()) {
    ReportError(kLocationConfigRead, kIllegalFunctionCall, path + " " + read.error);
  }
  doorSession.startUp.settings = std::move(read.settings);
}

void ReadNamedDropFile(const std::string& option) {
  DoorSession& s = doorSession;
  const GameSettings& g = s.startUp.settings;
  if (!g.bbsName || !g.sysopFirstName) {
    ReportError(kLocationConfigRead, kInputPastEnd,
                std::string("--drop-file needs the board's and the sysop's names: bbs-name = ... "
                            "and sysop = ... in ") +
                    ResolvePath(kGameSettingsName));
  }
  s.board.bbsName = *g.bbsName;
  s.board.sysopFirstName = *g.sysopFirstName;
  s.board.sysopLastName = g.sysopLastName.value_or("");
  s.board.sysopName = s.board.sysopFirstName + " " + s.board.sysopLastName;
  s.startUp.dropFilePath = FormDropFilePath(option);
  try {
    SelectAndReadDropFile(s.startUp.dropFilePath);
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  }
}
