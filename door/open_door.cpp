#include "door/open_door.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "door/display.h"
#include "door/door_exit.h"
#include "door/drop_file_select.h"
#include "door/error_screen.h"
#include "door/exit.h"
#include "door/game_folder_check.h"
#include "door/node_monitor.h"
#include "door/node_sockets.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "door/shared_file.h"
#include "door/status_line.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "serial/serial_line.h"

namespace {

constexpr int16_t kFossilSignature = 0x1954;

// A Unix host has no DOS version number; it counts as a DOS new enough for the door.
constexpr int kHostDosMajorVersion = 7;

// A real configuration file is four to six short lines; 1 MB is far above any of them and
// still little to hold.
constexpr size_t kMaxConfigurationBytes = 1 << 20;

void ReadConfiguration(const std::string& configPath) {
  DoorSession& s = doorSession;
  std::vector<std::string> lines;
  try {
    // A FIFO or a device under the name is refused, not waited on.
    lines = SplitLines(ReadRequiredFile(ResolvePath(configPath), kMaxConfigurationBytes,
                                        kLocationConfigOpen, "configuration file"));
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  }
  if (lines.size() < 4) {
    ReportError(kLocationConfigRead, kInputPastEnd,
                "configuration file " + ResolvePath(configPath) + ": " +
                    std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
                    ", where 4 are needed");
  }
  for (std::string& line : lines) line = Trim(line);
  s.board.bbsName = lines[1];
  s.board.sysopFirstName = lines[2];
  s.board.sysopLastName = lines[3];
  s.board.sysopName = s.board.sysopFirstName + " " + s.board.sysopLastName;
  if (lines.size() > 4) s.startUp.configLine5 = lines[4];
  if (lines.size() > 5) s.startUp.configLine6 = lines[5];
  s.startUp.dropFilePath = FormDropFilePath(lines[0]);
  try {
    SelectAndReadDropFile(s.startUp.dropFilePath);
  } catch (const FileFault& fault) {
    ReportError(fault.location, fault.errorNumber, fault.what());
  }
}

// The "/" or "*" rule: the interrupt line from %IRQ% or from the two characters after the first
// "/" (the first two of the line when it has none).
int16_t IrqFromCommandLine(const std::string& line) {
  if (line.find("%IRQ%") != std::string::npos) {
    return Int16Value(doorSession.startUp.environment.Pcboard("IRQ"));
  }
  const size_t slash = line.find('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  return Int16Value(line.substr(std::min(from, line.size()), 2));
}

constexpr std::string_view kCharsetWord = "--CHARSET=";

// CP437 or UTF-8; none for "auto", and for anything else, which the detection decides too.
std::optional<Charset> CharsetOfSetting(std::string_view value) {
  const std::string upper = UpperCase(value);
  if (upper == "CP437") return Charset::Cp437;
  if (upper == "UTF8" || upper == "UTF-8") return Charset::Utf8;
  return std::nullopt;
}

// The word that starts with name (upper case, ending in "="), anywhere on the line, taken out
// of it; its value, or none when the line has no such word.
std::optional<std::string> TakeWord(std::string& line, std::string_view name) {
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    if (at != 0 && line[at - 1] != ' ') continue;
    const size_t end = std::min(line.find(' ', at), line.size());
    const size_t value = at + name.size();
    std::string taken = line.substr(value, end - value);
    line.erase(at, end - at);
    line = TrimLeft(line);
    return taken;
  }
  return std::nullopt;
}

// The --charset= word, anywhere on the upper-cased line, is taken out of it, so that neither
// the configuration path nor the other rules see it; its value replaces the setting.
void TakeCharsetWord(std::string& line, std::optional<Charset>& setting) {
  if (const std::optional<std::string> value = TakeWord(line, kCharsetWord)) {
    setting = CharsetOfSetting(*value);
  }
}

void OpenTheLine() {
  DoorSession& s = doorSession;
  const bool fossil = s.port.fossilMode == 1;
  int16_t inOut = fossil ? 0 : s.port.irqNumber;
  Line().SetClock(TheClock());
  try {
    Line().OpenPort(callerInfo.comPort, inOut, fossil);
  } catch (const FileFault& fault) {
    ReportError(kLocationPortOpen, fault.errorNumber,
                "the caller's line COM" + std::to_string(callerInfo.comPort) + ": " + fault.what());
  }
  s.port.open = true;
  if (Services().lineOpened) Services().lineOpened();
  if (s.startUp.charsetSetting) {
    callerInfo.charset = *s.startUp.charsetSetting;
    Line().SetCharset(callerInfo.charset);
  }
  if (fossil && inOut != kFossilSignature) {
    ClearScreen(0);
    Show("Fossil driver not initialized!",
         {.fg = 12, .blink = true, .row = 10, .col = 1, .newline = true, .center = true});
    PauseSeconds(5);
    CloseDoor("Y", EndReason::Error);
  }
  ArmCarrierSignal(true);
}

// The node's socket, once the drop file has said which node this is. A door that cannot have
// one plays on without it; the sysop learns why on standard error and in LINTEL.ERR. True when
// the node is in a session already: a node number that is surely this node's own (DOOR32.SYS,
// --node) whose socket another door holds.
bool OpenNodeSocket() {
  NodeMonitor* monitor = Services().monitor;
  if (monitor == nullptr) return false;
  const std::string folder = NodesFolder();
  if (monitor->Open(folder, callerInfo.node)) {
    const DropFileFormat* format = FormatOf(doorSession.dropFile.kind);
    const bool ownNode =
        doorSession.startUp.nodeOption > 0 || (format != nullptr && format->ownNode);
    return ownNode && monitor->Label() != NodeLabel(callerInfo.node, 1);
  }
  const int err = errno;
  const std::string why = monitor->Failure().empty() ? std::strerror(err) : monitor->Failure();
  std::fprintf(stderr, "tanglemat: no socket for node %d in %s (%s); nobody can watch it\n",
               callerInfo.node, folder.c_str(), why.c_str());
  LogError(kLocationNodeSocket, ErrorNumberFromErrno(err));
  return false;
}

// The caller hears why he is back at the board at once; nothing of the game is touched.
[[noreturn]] void NodeBusy() {
  Services().monitor->End();
  std::fprintf(stderr,
               "tanglemat: node %d is in a session already in this game folder; the "
               "caller was told it is busy\n",
               callerInfo.node);
  Show("Node " + std::to_string(callerInfo.node) +
           " is busy with another caller; please call again later.",
       {.fg = 14, .newline = true});
  CloseDoor("N", EndReason::Busy);
}

}  // namespace

void SetLocalSessionValues() {
  Clock& clock = TheClock();
  callerInfo.userName = callerInfo.firstName = "SysOp";
  callerInfo.minutesAllowed = 999;
  callerInfo.timesOn = 1;
  callerInfo.comPort = 1;
  callerInfo.node = 1;
  callerInfo.baudText = callerInfo.dteRate = "LOCAL";
  callerInfo.loginTime = HourMinuteText(clock);
  callerInfo.loginMinute = MinuteOfDay(clock);
  const std::string date = DateText(clock);  // MM-DD-YYYY -> MMDDYY
  callerInfo.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  doorSession.terminal.localMode = 1;
  doorSession.terminal.localDisplay = -1;
  doorSession.terminal.ansiMode = -1;
  doorSession.terminal.colourMode = -1;
}

namespace {

// A whole blank-separated word: Linux paths such as /usr/local/bbs/door.cfg or /bbs/fdoors/
// hold the letters too, and must still name the configuration file and nothing else.
bool HasWord(const std::string& upperLine, const std::string& word) {
  for (size_t at = upperLine.find(word); at != std::string::npos;
       at = upperLine.find(word, at + 1)) {
    const bool startsWord = at == 0 || upperLine[at - 1] == ' ';
    const bool endsWord =
        at + word.size() == upperLine.size() || upperLine[at + word.size()] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

bool IsCommandLineLocal(const std::string& commandLine) {
  return HasWord(UpperCase(commandLine), "LOCAL");
}

void OpenDoor(const std::string& commandLine) {
  DoorSession& s = doorSession;
  Clock& clock = TheClock();
  LocalConsole& console = Console();

  if (kHostDosMajorVersion < 3) {
    console.Beep();
    console.Clear();
    console.Write("\r\nThis program requires the use of DOS 3.x and above!!\r\n");
    console.Beep();
    PauseSeconds(3);
    CloseDoor("N", EndReason::Error);
  }

  s.timing.sysopTimeAdjust = 0;
  s.timing.doorStartMillis = clock.LocalMillis();
  s.timing.doorStartMinute = MinuteOfDay(clock);
  s.timing.lastKeySecond = SecondOfDay(clock);
  s.cursor.row = s.cursor.col = 1;

  s.startUp.commandLine = UpperCase(TrimLeft(commandLine));
  const std::string& charset = s.startUp.environment.charset;
  s.startUp.charsetSetting = CharsetOfSetting(charset);
  if (!s.startUp.charsetSetting && !charset.empty() && UpperCase(charset) != "AUTO") {
    std::fprintf(stderr,
                 "tanglemat: TANGLEMAT_CHARSET=%s is not cp437, utf8 or auto; the caller's "
                 "terminal decides, as with auto\n",
                 charset.c_str());
  }
  TakeCharsetWord(s.startUp.commandLine, s.startUp.charsetSetting);
  s.startUp.dropFileOption = TakeWord(s.startUp.commandLine, "--DROP-FILE=").value_or("");
  s.startUp.nodeOption = Int16Value(TakeWord(s.startUp.commandLine, "--NODE=").value_or(""));
  const std::string& line = s.startUp.commandLine;
  if (line.find_first_of("/*") != std::string::npos) s.port.irqNumber = IrqFromCommandLine(line);
  if (HasWord(line, "/FD")) s.port.fossilMode = 1;
  s.startUp.configPath = Trim(line.substr(0, line.find(' ')));

  // Before anything is written in the game folder (a drop file's fault in LINTEL.ERR too).
  if (!s.startUp.configPath.empty()) CheckGameFolder();
  if (IsCommandLineLocal(line)) {
    s.startUp.commandLineLocal = true;
    s.board.bbsName = "Local";
    SetLocalSessionValues();
  } else if (!s.startUp.dropFileOption.empty()) {
    ReadGameSettings();
    ReadNamedDropFile(s.startUp.dropFileOption);
  } else if (s.startUp.configPath.empty()) {
    ShowErrorBanner();
    console.PutText(20, 20, "No Configuration file has been specified!", 0x0F);
    std::fprintf(stderr,
                 "tanglemat: no configuration file named (tanglemat --help shows the usage)\n");
    PauseSeconds(3);
    throw DoorExit{0};
  } else {
    ReadGameSettings();
    ReadConfiguration(s.startUp.configPath);
  }
  s.startUp.unsharedLocksAllowed = UnsharedLocksAllowed();
  CheckGameFolderLocks(FolderMount("."), s.startUp.unsharedLocksAllowed);
  if (!s.startUp.commandLineLocal && s.terminal.localMode == 1 && Services().attachLocalConsole) {
    Services().attachLocalConsole();
  }
  if (s.startUp.nodeOption > 0 && !s.startUp.commandLineLocal) {
    callerInfo.node = s.startUp.nodeOption;
  }

  DrawStatusLine();
  s.cursor.row = static_cast<int16_t>(std::clamp(console.CursorRow(), 1, 23));
  s.cursor.col = static_cast<int16_t>(std::clamp(console.CursorCol(), 1, 80));

  if (s.terminal.localMode != 1) {
    OpenTheLine();
  } else if (!s.startUp.commandLineLocal) {
    // A board waits for its drop file even when it called the session local: a hang-up (the
    // board's SIGHUP, the terminal gone) must still take the ending that writes it back.
    ArmCarrierSignal(true);
  }
}

void OpenNodeMonitor() {
  if (OpenNodeSocket() && doorSession.terminal.localMode != 1) NodeBusy();
}
