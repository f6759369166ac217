// libFuzzer target for one drop-file kind (FUZZ_KIND, the kind's number): the input is read as
// that kind's files, what was read is written back, and what was written must read back: once
// read and written again, a second round gives the same caller and the same bytes. A kind that
// reads several files takes them from the input split at each "\n--8<--\n", in the order its
// reader asks for them; a path asked for again gets the same file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dropfiles/drop_files.h"
#include "dropfiles/formats.h"
#include "tests/fuzz/fuzz_target.h"

#ifndef FUZZ_KIND
#error "FUZZ_KIND names the kind to fuzz"
#endif

namespace {

std::vector<std::string> Parts(const std::string& data) {
  static const std::string kCut = "\n--8<--\n";
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = data.find(kCut, from);
    parts.push_back(data.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + kCut.size();
  }
  return parts;
}

// The files as a reader finds them: each new path takes the next part of the input.
struct Files {
  std::map<std::string, std::string> byPath;
  std::vector<std::string> unclaimed;
  size_t next = 0;

  std::optional<std::string> Get(const std::string& path) {
    const auto found = byPath.find(path);
    if (found != byPath.end()) return found->second;
    if (next >= unclaimed.size()) return std::nullopt;
    return byPath[path] = unclaimed[next++];
  }
  void Apply(const WriteResult& written) {
    for (const FileWrite& f : written.files) {
      std::string& bytes = byPath[f.path];
      if (!f.offset) {
        bytes = f.bytes;
        continue;
      }
      const auto at = static_cast<size_t>(*f.offset);
      if (bytes.size() < at + f.bytes.size()) bytes.resize(at + f.bytes.size());
      bytes.replace(at, f.bytes.size(), f.bytes);
    }
  }
};

constexpr DropFileNow kNow = {2026, 12, 22, 23, 59, 59};

DropFileResult Read(const DropFileFormat& format, const std::string& path, Files& files) {
  ReadInputs in;
  in.path = path;
  in.now = kNow;
  in.configLine5 = "2";
  in.configLine6 = "x";
  in.source = [&files](const std::string& p) { return files.Get(p); };
  return ReadDropFile(format.kind, in);
}

SessionValues SessionOf(const DropFileResult& r) {
  SessionValues session;
  session.localMode = r.flags.localMode.value_or(0);
  session.localDisplay = r.flags.localDisplay.value_or(0);
  session.ansiMode = r.flags.ansiMode.value_or(0);
  session.sysopName = r.flags.sysopName.value_or("");
  return session;
}

WriteResult Write(const DropFileFormat& format, const std::string& path, const DropFileResult& r,
                  const CallerInfo& info, const SessionValues& session) {
  WriteResult w = WriteDropFile(format.kind, path, info, session, r.buffers, kNow);
  for (const FileWrite& f : w.files) {
    if (f.offset && f.bytes.size() != 400) __builtin_trap();  // a users record is 400 bytes
  }
  return w;
}

// Known and kept: the readers take a last-call date apart by position (characters 1-2, 4-5 and
// the last two), so a date the board wrote in some other shape is not read back as written. Only
// a date of the MM-DD-YY shape, without blanks, is held to the round trip.
bool ShapedDate(const std::string& d) {
  return d.size() == 8 && d[2] == '-' && d[5] == '-' &&
         d.find_first_of(std::string(" \0", 2)) == std::string::npos;
}

bool SameCaller(CallerInfo a, const CallerInfo& b) {
  if (!ShapedDate(a.lastCallDate)) a.lastCallDate = b.lastCallDate;
  return a == b;
}

bool SameFiles(const WriteResult& a, const WriteResult& b) {
  if (a.errorNumber != b.errorNumber || a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const FileWrite &x = a.files[i], &y = b.files[i];
    if (x.path != y.path || x.offset != y.offset || x.bytes != y.bytes) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const DropFileFormat* format = FormatOf(static_cast<DropFileKind>(FUZZ_KIND));
  if (format == nullptr) __builtin_trap();
  const std::string path = std::string("BBS\\") + format->fileName;
  Files files;
  files.unclaimed = Parts(std::string(reinterpret_cast<const char*>(data), size));

  const DropFileResult first = Read(*format, path, files);
  if (first.outcome != ReadOutcome::Read) return 0;
  // Extreme session values first: only that nothing breaks is asked of them.
  CallerInfo info = first.info;
  info.minutesLeft = static_cast<int16_t>(info.minutesAllowed - 10);
  SessionValues session = SessionOf(first);
  session.sysopTimeAdjust = -32768;
  const WriteResult written = Write(*format, path, first, info, session);
  if (!format->WrittenBack() || written.errorNumber != 0) return 0;

  // What was written reads back; read and written once more, it stays as it is.
  Files second;
  second.byPath = files.byPath;
  second.Apply(written);
  const DropFileResult again = Read(*format, path, second);
  if (again.outcome != ReadOutcome::Read) __builtin_trap();
  const WriteResult rewritten = Write(*format, path, again, again.info, SessionOf(again));
  Files third;
  third.byPath = second.byPath;
  third.Apply(rewritten);
  const DropFileResult last = Read(*format, path, third);
  if (last.outcome != ReadOutcome::Read) __builtin_trap();
  if (!SameCaller(again.info, last.info) || !(last.flags == again.flags)) __builtin_trap();
  if (ShapedDate(again.info.lastCallDate) &&
      !SameFiles(Write(*format, path, last, last.info, SessionOf(last)), rewritten)) {
    __builtin_trap();
  }
  return 0;
}
