#include "door/file_display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/prompts.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// Display files are the sysop's screens: a few kilobytes, a large ANSI drawing some tens. A
// file that moves the cursor is held and sent in one piece that the caller cannot stop, so
// more than 256 KB (over a minute of sending at 38400 bps) is not shown: the file is cut at the
// last line end within the limit, so no escape sequence is cut in two.
constexpr size_t kMaxDisplayBytes = 256 * 1024;

// nullopt when the file cannot be opened. A FIFO or a device under the name is a fault (it is
// not waited on), as is a read that fails.
std::optional<std::string> ReadDisplayFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileStart(name, kMaxDisplayBytes + 1);
  } catch (FileFault& fault) {
    fault.location = kLocationDisplayFile;
    throw;
  }
  if (bytes && bytes->size() > kMaxDisplayBytes) {
    const size_t lastEnd = bytes->rfind('\n', kMaxDisplayBytes - 1);
    bytes->resize(lastEnd != std::string::npos ? lastEnd + 1 : kMaxDisplayBytes);
  }
  return bytes;
}

// Where the installed display files are, looked in when the game folder has no file of the name:
// TANGLEMAT_DATA when set; else as seen from the running binary, bin/../share/tanglemat (so a
// copy installed under any prefix or DESTDIR finds its own) or data/ beside it (the build tree,
// or a copy unpacked in one folder); else the folder the build installs to.
std::vector<std::string> InstalledDisplayFolders() {
  const std::string& set = doorSession.startUp.environment.dataFolder;
  if (!set.empty()) return {set};
  std::vector<std::string> folders;
  char exe[4096];
  if (const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1); n > 0) {
    const std::string path(exe, static_cast<size_t>(n));
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    folders.push_back(folder + TANGLEMAT_DATA_FROM_BIN);
    folders.push_back(folder + "data");
  }
  folders.emplace_back(TANGLEMAT_DATA_DIR);
  return folders;
}

// The game folder's file (the sysop's own art), else the installed one of that name.
std::optional<std::string> FindDisplayFile(const std::string& name) {
  std::optional<std::string> bytes = ReadDisplayFile(name);
  if (bytes || name.find('/') != std::string::npos) return bytes;
  for (const std::string& folder : InstalledDisplayFolders()) {
    std::string path = folder;
    path += '/';
    path += name;
    bytes = ReadDisplayFile(path);
    if (bytes) return bytes;
  }
  return std::nullopt;
}

// Lines without their CR LF. A DOS end-of-file mark (Ctrl-Z) ends the text: what follows it
// (a drawing program's trailer) is not part of the screen.
std::vector<std::string> SplitLines(std::string bytes) {
  if (const size_t eof = bytes.find('\x1A'); eof != std::string::npos) bytes.resize(eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Cursor up, down, forward, back without a count, or the save-position sequence: such a
// screen only makes sense drawn in one piece.
bool MovesCursor(const std::string& line) {
  const std::string upper = UpperCase(line);
  for (const char* sequence : {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[S"}) {
    if (upper.find(sequence) != std::string::npos) return true;
  }
  return false;
}

void ShowNotFound() {
  NewLines(1);
  Show("File not found!", {.fg = 12, .bell = true, .newline = true, .center = true});
  PauseSeconds(2);
}

// A screen that moves the cursor, drawn in one piece.
void ShowWhole(const std::vector<std::string>& lines) {
  DoorSession& s = doorSession;
  std::string text;
  for (const std::string& line : lines) text += line;
  ScreenRecord().Write(text);
  ScreenRecord().Write(kLineEnd);
  if (s.terminal.localMode == 0) SendRemote(text + '\0');
  s.cursor.row = ClampInt16(static_cast<int64_t>(lines.size()));
}

// One line of a paged file; startMode 2 shows it on the local screen only, with the local
// display on.
void ShowFileLine(const std::string& line, int16_t startMode) {
  DoorSession& s = doorSession;
  if (startMode != 2) {
    LocalConsole& screen = ScreenRecord();
    screen.SetAttr(0x0F);
    screen.Write(line);
    screen.Write(kLineEnd);
    if (s.terminal.localMode == 0) SendRemote(line + '\0' + kLineEnd);
  } else if (s.terminal.localDisplay == -1) {
    Show(line, {.fg = 15, .row = s.cursor.row, .col = s.cursor.col});
  }
  s.cursor.row = ClampInt16(s.cursor.row + 1);
  s.cursor.col = 1;
}

// The prompt between pages; false when the caller ends the file there.
bool NextPage() {
  ContinueOrExitPrompt();
  if (UpperCase(doorSession.input.lastInput) == "E") return false;
  ClearScreen(0);
  // A caller's terminal erases the screen without moving its cursor, so the next page would
  // start on the prompt's row and push its last lines under it.
  Show("", {.fg = 15, .row = 1, .col = 1});
  return true;
}

// 21 lines a page.
void ShowPaged(const std::vector<std::string>& lines, int16_t startMode) {
  int page = 1;
  for (const std::string& line : lines) {
    ShowFileLine(line, startMode);
    if (++page < 22) continue;
    if (!NextPage()) return;
    page = 1;
  }
}

}  // namespace

void ShowTextFile(std::string_view fileNameIn, int16_t pauseAfter, int16_t startMode) {
  const std::optional<std::string> bytes = FindDisplayFile(Trim(fileNameIn));
  if (!bytes) {
    ShowNotFound();
    return;
  }
  if (startMode == 1) {
    ClearScreen(0);
  } else {
    Show("", {.fg = 15, .row = 1, .col = 1});
  }
  const std::vector<std::string> lines = SplitLines(*bytes);
  if (std::any_of(lines.begin(), lines.end(), MovesCursor)) {
    ShowWhole(lines);
  } else {
    ShowPaged(lines, startMode);
  }
  if (pauseAfter == 1) ContinuePrompt();
}
