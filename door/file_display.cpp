#include "door/file_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/prompts.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// Display files are the sysop's screens of a few kilobytes; a larger file is shown up to here.
constexpr size_t kMaxDisplayBytes = 1 << 20;
// Location code of a read fault in LINTEL.ERR.
constexpr int16_t kFileDisplayLocation = 140;

std::optional<std::string> ReadDisplayFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const int fd = open(ResolvePath(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  while (bytes.size() < kMaxDisplayBytes) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      ThrowFileFault(err, "read " + name, kFileDisplayLocation);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (bytes.size() > kMaxDisplayBytes) bytes.resize(kMaxDisplayBytes);
  return bytes;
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

}  // namespace

void ShowTextFile(std::string_view fileNameIn, int16_t pauseAfter, int16_t startMode) {
  const std::string fileName = Trim(fileNameIn);
  const std::optional<std::string> bytes = ReadDisplayFile(fileName);
  DoorSession& s = doorSession;
  if (!bytes) {
    NewLines(1);
    DisplayText("File not found!", 12, 0, 0, 1, 0, 0, 1, 1, 0, 0);
    PauseSeconds(2);
    return;
  }

  if (startMode == 1) {
    ClearScreen(0);
  } else {
    DisplayText("", 15, 0, 0, 0, 1, 1, 0, 0, 0, 0);
  }

  const std::vector<std::string> lines = SplitLines(*bytes);
  if (std::any_of(lines.begin(), lines.end(), MovesCursor)) {
    std::string text;
    for (const std::string& line : lines) text += line;
    if (s.localDisplay == -1) {
      Console().Write(text);
      Console().Write(kLineEnd);
    }
    if (s.localMode == 0) SendRemote(text + '\0');
    s.cursorRow = ClampInt16(static_cast<int64_t>(lines.size()));
  } else {
    int page = 1;
    for (const std::string& line : lines) {
      if (s.localDisplay == -1) {
        if (startMode == 2) {
          DisplayText(line, 15, 0, 0, 0, s.cursorRow, s.cursorCol, 0, 0, 0, 0);
        } else {
          Console().SetAttr(0x0F);
          Console().Write(line);
          Console().Write(kLineEnd);
        }
      }
      if (s.localMode == 0 && startMode != 2) SendRemote(line + '\0' + kLineEnd);
      s.cursorRow = ClampInt16(s.cursorRow + 1);
      s.cursorCol = 1;
      if (++page >= 22) {
        ContinueOrExitPrompt();
        if (UpperCase(s.lastInput) == "E") break;
        page = 1;
        ClearScreen(0);
      }
    }
  }

  if (pauseAfter == 1) ContinuePrompt();
}
