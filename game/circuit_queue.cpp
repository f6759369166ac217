#include "game/circuit_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "game/circuit_config.h"
#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/files.h"

// circuit/queue/<time>-<host>-<pid>-<count>.bout: the time the bout ended (20 digits), so names
// sort in the order the nodes queued them, and the writer's host, process and its own count, so
// no two writers ever pick one name. Each file is one EncodeQueuedEvent line.

namespace {

constexpr const char* kSuffix = ".bout";
constexpr size_t kQueuedMaxBytes = 4096;  // one line of about 1,400 bytes

std::string QueueFolder() {
  return std::string(kCircuitFolder) + "/queue";
}

[[noreturn]] void Fault(const std::string& what) {
  ThrowFileFault(errno, what, kLocationCircuit);
}

bool IsQueuedName(const std::string& name) {
  const std::string suffix = kSuffix;
  return !name.empty() && name[0] != '.' && name.size() > suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
         name.find('/') == std::string::npos;
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fault("write " + path);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void QueueCircuitBout(const std::string& home, const BoutRecord& bout) {
  if (!ParseFtnAddress(home)) {
    throw FileFault(kBadFileName, kLocationCircuit, "a bout queued for no address: " + home);
  }
  static int64_t queued = 0;  // this process's count
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%020lld",
                static_cast<long long>(std::max<int64_t>(bout.localMillis, 0)));
  char count[16];
  std::snprintf(count, sizeof count, "%06lld", static_cast<long long>(++queued));
  const std::string name = std::string(stamp) + "-" + ThisHostName() + "-" +
                           std::to_string(getpid()) + "-" + count + kSuffix;
  MakeCircuitFolder(QueueFolder());
  const std::string folder = QueueFolder(), dotted = folder + "/." + name,
                    path = folder + "/" + name;
  const std::string text = EncodeQueuedEvent(AddressText(*ParseFtnAddress(home)), bout);
  // A dot name while it is written: the pack takes only whole files.
  OwnedFd fd(open(dotted.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.Valid()) Fault("create " + dotted);
  try {
    WriteAll(fd.Get(), text, dotted);
    if (fsync(fd.Get()) != 0) Fault("write " + dotted);
    if (!fd.Close()) Fault("write " + dotted);
    if (rename(dotted.c_str(), path.c_str()) != 0) Fault("rename " + dotted);
  } catch (const FileFault&) {
    unlink(dotted.c_str());
    throw;
  }
  // The rename itself on disk: a bout queued is a result its owner's board must get.
  const OwnedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) fsync(dir.Get());
}

std::vector<std::string> QueuedBoutNames() {
  std::vector<std::string> names;
  const OwnedDir dir = OpenDir(QueueFolder());
  if (!dir) {
    if (errno == ENOENT) return names;
    Fault("list " + QueueFolder());
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (IsQueuedName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<CircuitEvent> ReadQueuedBout(const std::string& name) {
  if (!IsQueuedName(name)) return std::nullopt;
  try {
    const std::optional<std::string> text =
        ReadFileStart(QueueFolder() + "/" + name, kQueuedMaxBytes);
    if (!text) {
      if (errno == ENOENT) return std::nullopt;
      Fault("read " + QueueFolder() + "/" + name);
    }
    return DecodeQueuedEvent(*text);
  } catch (const FileFault& fault) {
    if (fault.location == kLocationCircuit) throw;
    throw FileFault(fault.errorNumber, kLocationCircuit, fault.what());
  }
}

void RemoveQueuedBout(const std::string& name) {
  if (!IsQueuedName(name)) return;
  const std::string path = QueueFolder() + "/" + name;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) Fault("remove " + path);
}
