// libFuzzer target for one drop-file kind (FUZZ_KIND): the input is read as that kind's files,
// and what was read is written back. Kinds that read several files take them from the input
// split at each "\n--8<--\n".
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dropfiles/drop_files.h"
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

// The files each kind reads, in the order the parts give them.
std::vector<std::string> Paths(int kind) {
  switch (kind) {
    case 1:
      return {"PCB\\PCBOARD.SYS", "PCB\\PCBOARD.DAT", "USERS"};
    case 2:
      return {"PCB\\PCBOARD.SYS", "PCB\\PCBOARD.DAT", "USERS", "PCB\\USERS.SYS"};
    case 3:
      return {"BBS\\DOOR.SYS"};
    case 4:
      return {"BBS\\CALLINFO.BBS"};
    case 6:
      return {"BBS\\DORINFO1.DEF"};
    case 7:
      return {"BBS\\SFDOORS.DAT"};
    case 8:
      return {"BBS\\DOOR.SYS", "BBS\\USERINFO.DAT"};
    case 9:
      return {"BBS\\GTUSER.BBS"};
    case 10:
      return {"BBS\\TRIBBS.SYS"};
    default:
      return {"BBS\\DOOR32.SYS"};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> parts = Parts(input);
  const std::vector<std::string> paths = Paths(FUZZ_KIND);
  std::map<std::string, std::string> files;
  for (size_t i = 0; i < paths.size() && i < parts.size(); ++i) files[paths[i]] = parts[i];
  // The users file is named by PCBOARD.DAT line 29; any line there is looked up under "USERS".
  const std::string usersFile = files.count("USERS") ? files["USERS"] : "";

  ReadInputs in;
  in.path = paths.back();
  in.now = {2026, 12, 22, 23, 59, 59};
  in.configLine5 = "2";
  in.configLine6 = "x";
  in.source = [&](const std::string& path) -> std::optional<std::string> {
    const auto found = files.find(path);
    if (found != files.end()) return found->second;
    if (FUZZ_KIND <= 2 && path != "PCB\\PCBOARD.SYS") return usersFile;
    return std::nullopt;
  };
  const DropFileResult r = ReadDropFile(FUZZ_KIND, in);
  if (r.outcome != ReadOutcome::Read) return 0;

  CallerInfo info = r.info;
  info.minutesLeft = static_cast<int16_t>(info.minutesAllowed - 10);
  SessionValues session;
  session.localMode = r.flags.localMode.value_or(0);
  session.localDisplay = r.flags.localDisplay.value_or(0);
  session.sysopTimeAdjust = -32768;
  const WriteResult w = WriteDropFile(FUZZ_KIND, in.path, info, session, r.buffers, in.now);
  for (const FileWrite& f : w.files) {
    if (f.offset && f.bytes.size() != 400) __builtin_trap();  // a users record is 400 bytes
  }
  return 0;
}
