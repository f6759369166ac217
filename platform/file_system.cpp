/*
 * Finds the mount a folder lies on and judges from its type and options whether record locks taken
 * there reach other machines. FolderMount takes the folder's device number and link-free path, and
 * MountOf picks the matching line of the kernel's mount table, each line parsed by
 * ParseMountInfoLine. If that gives no entry, statfs supplies a bare type instead. LocksOf and
 * WhyLocksAreNotShared then work from the MountEntry alone, without touching the disk.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace {

// statfs's f_type of the shares, for a system without /proc (linux/magic.h).
constexpr long kNfsMagic = 0x6969;
constexpr long kFuseMagic = 0x65735546;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

constexpr size_t kMostMountInfo = 4 * 1024 * 1024;

// The words are views into text, which must outlive them. Empty ones are dropped: "a,,b" gives "a"
// and "b".
std::vector<std::string_view> Words(std::string_view text, char separator) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const size_t end = text.find(separator);
    if (end != 0) words.push_back(text.substr(0, end));
    // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return words;
}

// The kernel writes a blank, a tab, a newline and a backslash in a path as \040, \011, \012, \134.
std::string Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte (\377 is 255). A backslash
    // without three such digits after it is copied as it stands.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
      // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                               (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool HasOption(const MountEntry& mount, std::string_view option) {
  for (std::string_view word : Words(mount.options, ',')) {
    if (word == option) return true;
  }
  return false;
}

bool IsNfs(const MountEntry& mount) {
  return mount.type == "nfs" || mount.type == "nfs4";
}

bool IsSmb(const MountEntry& mount) {
  return mount.type == "cifs" || mount.type == "smb3";
}

// A FUSE file system of a user program; fuseblk is a local disk's.
bool IsFuse(const MountEntry& mount) {
  return mount.type == "fuse" || mount.type.rfind("fuse.", 0) == 0;
}

// path lies in the folder mountPoint names.
bool Holds(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return true;
  // The character after the prefix must be a slash, or "/mnt" would seem to hold "/mnt2/game".
  return path.substr(0, mountPoint.size()) == mountPoint &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::optional<MountEntry> ParseMountInfoLine(std::string_view line) {
  const std::vector<std::string_view> words = Words(line, ' ');
  // Six fixed fields come first, then a varying number of optional ones up to a lone "-". With one
  // optional field, as "shared:1", dash is 7, the type word 8 and the source word 9.
  size_t dash = 6;
  while (dash < words.size() && words[dash] != "-") ++dash;
  // Also catches a line with no dash or with too few words, so the fixed indexes below stay in
  // range.
  if (dash + 2 >= words.size()) return std::nullopt;
  MountEntry mount;
  const std::string_view device = words[2];
  const size_t colon = device.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  char* end = nullptr;
  const std::string majorText(device.substr(0, colon)), minorText(device.substr(colon + 1));
  mount.major = static_cast<unsigned>(std::strtoul(majorText.c_str(), &end, 10));
  // strtoul stops at the first character that is no digit; empty text passes that test, hence the
  // second one.
  if (*end != '\0' || majorText.empty()) return std::nullopt;
  mount.minor = static_cast<unsigned>(std::strtoul(minorText.c_str(), &end, 10));
  if (*end != '\0' || minorText.empty()) return std::nullopt;
  mount.mountPoint = Unescaped(words[4]);
  mount.type = std::string(words[dash + 1]);
  mount.source = Unescaped(words[dash + 2]);
  mount.options = std::string(words[5]);
  // Both option lists go into one, so HasOption finds a word in either.
  if (dash + 3 < words.size()) mount.options += "," + std::string(words[dash + 3]);
  return mount;
}

std::optional<MountEntry> MountOf(std::string_view mountInfo, unsigned major, unsigned minor,
                                  std::string_view path) {
  std::optional<MountEntry> best;
  for (std::string_view line : Words(mountInfo, '\n')) {
    std::optional<MountEntry> mount = ParseMountInfoLine(line);
    if (!mount || mount->major != major || mount->minor != minor) continue;
    const bool holds = Holds(mount->mountPoint, path);
    const bool bestHolds = best && Holds(best->mountPoint, path);
    // One that holds the path wins over one that does not (a bind mount elsewhere), the
    // longest over a shorter, and a later line over an earlier one of the same length (a
    // mount over a mount).
    if (!best || (holds && !bestHolds) ||
        (holds == bestHolds && mount->mountPoint.size() >= best->mountPoint.size())) {
      best = std::move(mount);
    }
  }
  return best;
}

LockReach LocksOf(const MountEntry& mount) {
  if (IsNfs(mount) && (HasOption(mount, "nolock") || HasOption(mount, "local_lock=posix") ||
                       HasOption(mount, "local_lock=all"))) {
    return LockReach::NotShared;
  }
  if (IsSmb(mount) && HasOption(mount, "nobrl")) return LockReach::NotShared;
  // The type alone decides here, whatever the options.
  if (IsFuse(mount)) return LockReach::NotShared;
  return LockReach::ThisMachine;
}

// Tests in the same order as LocksOf; a new case there needs its wording here.
std::string WhyLocksAreNotShared(const MountEntry& mount) {
  std::string why = mount.type;
  if (!mount.source.empty()) why += " (" + mount.source + ")";
  if (IsNfs(mount)) {
    for (const char* option : {"nolock", "local_lock=posix", "local_lock=all"}) {
      if (HasOption(mount, option)) return why + " mounted with " + option;
    }
  }
  if (IsSmb(mount)) return why + " mounted with nobrl";
  if (IsFuse(mount)) return why + ", a FUSE file system, whose locks stay on this machine";
  return why;
}

std::optional<MountEntry> FolderMount(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  char resolved[PATH_MAX];
  // Mount points are listed without symbolic links, so the path compared with them must have none
  // either.
  const std::string path = realpath(folder.c_str(), resolved) != nullptr ? resolved : folder;
  if (const std::optional<std::string> text =
          ReadWholeFile("/proc/self/mountinfo", kMostMountInfo)) {
    if (std::optional<MountEntry> mount =
            MountOf(*text, major(st.st_dev), minor(st.st_dev), path)) {
      return mount;
    }
  }
  // Also reached when the table was read but lists no entry for this device. With no options
  // known, LocksOf can report NotShared here only for FUSE.
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return std::nullopt;
  MountEntry mount;
  mount.major = major(st.st_dev);
  mount.minor = minor(st.st_dev);
  mount.mountPoint = path;
  const auto magic = static_cast<long>(fs.f_type);
  if (magic == kNfsMagic) {
    mount.type = "nfs";
  } else if (magic == kFuseMagic) {
    mount.type = "fuse";
  } else if (magic == kCifsMagic || magic == kSmb2Magic) {
    mount.type = "cifs";
  } else {
    return std::nullopt;
  }
  return mount;
}
