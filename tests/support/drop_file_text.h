#pragma once
// Drop-file samples in tests: lines joined the way a board writes them, and split back.
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/drop_files.h"

inline std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + std::string(end);
  return bytes;
}

// The lines of a written file, which must end every line with CR LF.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t end = bytes.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + bytes.substr(from));
      break;
    }
    lines.push_back(bytes.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// A board's DOOR.SYS of 52 lines for a caller on port ("COM1:") at 2400 bps with an hour left
// (line 19), as the door's start-up tests give it; the readers' own tests use fuller samples.
inline std::string DoorSysText(const std::string& port, const std::string& caller) {
  std::string text = port + "\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\n" + caller + "\r\n";
  for (int n = 11; n <= 52; ++n) text += n == 19 ? "60\r\n" : "\r\n";
  return text;
}

// 10:00 on 22 December 2026, the fixture clock's start.
inline DropFileNow TenOClock() {
  return {2026, 12, 22, 10, 0, 0};
}

// What a writer stores from the session, as the reader's flags left it.
inline SessionValues SessionFrom(const DropFileResult& r) {
  SessionValues s;
  s.localMode = r.flags.localMode.value_or(0);
  s.localDisplay = r.flags.localDisplay.value_or(0);
  s.ansiMode = r.flags.ansiMode.value_or(0);
  s.sysopName = r.flags.sysopName.value_or("");
  return s;
}

#include <map>

// Reads kind from in-memory files, as the door would from disk.
inline DropFileResult ReadFiles(DropFileKind kind, const std::string& path,
                                std::map<std::string, std::string> files,
                                DropFileNow now = TenOClock(), const ReadSettings& settings = {}) {
  ReadInputs in;
  in.path = path;
  in.now = now;
  in.settings = settings;
  in.source = [files = std::move(files)](const std::string& p) -> std::optional<std::string> {
    const auto found = files.find(p);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
  return ReadDropFile(kind, in);
}

// The single file a text writer gives, after minutesLeft has come down to timeLeft.
inline std::string WriteBack(const DropFileResult& r, const std::string& path, int16_t timeLeft) {
  CallerInfo info = r.info;
  info.minutesLeft = timeLeft;
  const WriteResult w = WriteDropFile(r.kind, path, info, SessionFrom(r), r.buffers, TenOClock());
  if (w.files.size() != 1) return "<" + std::to_string(w.files.size()) + " files>";
  return w.files[0].bytes;
}
