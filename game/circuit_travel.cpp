#include "game/circuit_travel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "door/services.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/files.h"

namespace {

constexpr size_t kCopyBlock = 1 << 16;

[[noreturn]] void Fault(const std::string& what) {
  ThrowFileFault(errno, what, kLocationCircuit);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The bytes of source streamed into write, a block at a time.
void CopyInto(const std::string& source, const FileSink& write) {
  const OwnedFd fd(OpenRegular(source, O_RDONLY));
  if (!fd.Valid()) Fault("open " + source);
  std::string block(kCopyBlock, '\0');
  for (;;) {
    const ssize_t got = read(fd.Get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fault("read " + source);
    if (got == 0) return;
    write(std::string_view(block.data(), static_cast<size_t>(got)));
  }
}

// Written whole under a dot name, which the mailer passes over, and renamed to name.
void PlaceWhole(const std::string& folder, const std::string& name, const std::string& source) {
  const std::string hidden = folder + "/." + name;
  ReplaceFileStreamed(
      hidden, [&](const FileSink& write) { CopyInto(source, write); }, Durability::Synced,
      WhenFolderClosed::Fail);
  if (rename(hidden.c_str(), (folder + "/" + name).c_str()) != 0) {
    Fault("rename " + hidden + " to " + name);
  }
}

std::string Hex4(int32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFFU);
  return text;
}

std::string FloBase(const CircuitLink& link) {
  const std::string node = Hex4(link.address.net) + Hex4(link.address.node);
  if (link.address.point == 0) return link.folder + "/" + node;
  return link.folder + "/" + node + ".pnt/0000" + Hex4(link.address.point);
}

// One attach line in the link's .flo unless the mailer holds the node (.bsy or .csy beside
// it); false when it does. Our own .bsy keeps the mailer off the .flo while the line goes in.
bool Attach(const CircuitLink& link, const std::string& path) {
  const std::string base = FloBase(link);
  if (link.address.point != 0) {
    const std::string pnt = base.substr(0, base.rfind('/'));
    if (mkdir(pnt.c_str(), 0777) != 0 && errno != EEXIST) Fault("make " + pnt);
  }
  if (Exists(base + ".bsy") || Exists(base + ".csy")) return false;
  const std::string busy = base + ".bsy";
  {
    OwnedFd flag(open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!flag.Valid()) {
      if (errno == EEXIST) return false;
      Fault("create " + busy);
    }
  }
  try {
    AppendToFile(base + ".flo", "^" + path + "\n");
  } catch (...) {
    unlink(busy.c_str());
    throw;
  }
  if (unlink(busy.c_str()) != 0) Fault("remove " + busy);
  return true;
}

std::string TimeText(int64_t millis) {
  const LocalTime t = BreakDown(millis);
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return when;
}

}  // namespace

LockedRecordFile LockCircuit(LockedRecordFile::Mode mode) {
  MakeCircuitFolder(kCircuitFolder);
  LockWait wait;
  wait.clock = &TheClock();
  // A read lock opens the file only; before the first pack or toss there is none, and a write
  // lock on a new one serves the status as well.
  if (mode == LockedRecordFile::Mode::Read && !Exists(kCircuitLockName)) {
    return LockedRecordFile(kCircuitLockName, LockedRecordFile::Mode::Write, 1, kCircuitLockName,
                            kLocationCircuit, wait);
  }
  return LockedRecordFile(kCircuitLockName, mode, 1, kCircuitLockName, kLocationCircuit, wait);
}

std::string AddressFileName(const FtnAddress& a) {
  return std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) + "-" +
         std::to_string(a.point);
}

std::string FloPath(const CircuitLink& link) {
  return FloBase(link) + ".flo";
}

void SendToLink(const CircuitLink& link, const std::string& source, const std::string& name,
                CircuitState& state) {
  if (link.kind == OutboundKind::Filebox) {
    PlaceWhole(link.folder, name, source);
  } else {
    // A copy per link: the mailer deletes each once it is sent.
    const std::string under = "out/" + AddressFileName(link.address);
    MakeCircuitFolder(std::string(kCircuitFolder) + "/" + under);
    const std::string copy =
        std::filesystem::absolute(std::string(kCircuitFolder) + "/" + under + "/" + name)
            .lexically_normal()
            .string();
    ReplaceFileStreamed(
        copy, [&](const FileSink& write) { CopyInto(source, write); }, Durability::Synced,
        WhenFolderClosed::Fail);
    const std::string address = AddressText(link.address);
    if (!Attach(link, copy)) state.attaches.push_back({address, copy});
  }
}

void RetryAttaches(const CircuitConfig& config, CircuitState& state) {
  std::vector<PendingAttach> waiting;
  for (PendingAttach& a : state.attaches) {
    const CircuitLink* link = nullptr;
    for (const CircuitLink& l : config.links) {
      if (AddressText(l.address) == a.link && l.kind == OutboundKind::Bso) link = &l;
    }
    // A link no longer configured, or a copy gone: nothing to attach.
    if (link == nullptr || !Exists(a.path)) continue;
    if (!Attach(*link, a.path)) waiting.push_back(std::move(a));
  }
  state.attaches = std::move(waiting);
}

void LogCircuit(const std::string& name, const std::string& what, int64_t nowMillis) {
  AppendToFile(kCircuitLogName, TimeText(nowMillis) + " " + name + " " + what + "\n");
}

void SetAside(const std::string& path, const std::string& reason, int64_t nowMillis,
              CircuitState& state, std::ostream& err) {
  MakeCircuitFolder(kSetAsideFolder);
  const std::string name = std::filesystem::path(path).filename().string();
  std::string target = std::string(kSetAsideFolder) + "/" + name;
  for (int n = 1; Exists(target); ++n) {
    target = std::string(kSetAsideFolder) + "/" + name + "." + std::to_string(n);
  }
  if (rename(path.c_str(), target.c_str()) != 0) {
    if (errno != EXDEV) Fault("move " + path + " to " + target);
    // The inbound on another file system: copied whole, then removed.
    ReplaceFileStreamed(
        target, [&](const FileSink& write) { CopyInto(path, write); }, Durability::Synced,
        WhenFolderClosed::Fail);
    if (unlink(path.c_str()) != 0) Fault("remove " + path);
  }
  ++state.setAside;
  LogCircuit(name, "set aside: " + reason, nowMillis);
  err << "tanglemat: " << name << " set aside in " << kSetAsideFolder << "/: " << reason << '\n';
}
