#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/descriptors.h"
#include "platform/number_text.h"

int16_t ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EEXIST:
      return kFileAlreadyExists;
    case EBADF:
      return kBadFileNumber;
    case EISDIR:
      return kPathFileAccessError;
    case ENAMETOOLONG:
      return kBadFileName;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case ENOMEM:
      return kOutOfMemory;
    case ENXIO:
    case ENODEV:
      return kDeviceUnavailable;
    case ETIMEDOUT:
      return kDeviceTimeout;
    default:
      return kDeviceIoError;
  }
}

void ThrowFileFault(int err, const std::string& what, int16_t location) {
  throw FileFault(ErrorNumberFromErrno(err), location, what + ": " + std::strerror(err));
}

namespace {

// The entry of folder whose name is part in any letter case; empty when there is none.
std::string EntryInAnyCase(const std::string& folder, const std::string& part) {
  const OwnedDir dir = OpenDir(folder);
  if (dir == nullptr) return "";
  const std::string want = UpperCase(part);
  std::string match;
  while (dirent* entry = readdir(dir.get())) {
    if (UpperCase(entry->d_name) == want) {
      match = entry->d_name;
      break;
    }
  }
  return match;
}

// The entry for part in the folder resolved names: as spelled, in lower case, or in any case
// (found false, and part kept, when there is none).
std::string Component(const std::string& resolved, const std::string& part, bool& found) {
  struct stat st {};
  std::string candidate = resolved + part;
  if (stat(candidate.c_str(), &st) == 0) return candidate;
  // The door's names come upper-cased by the DOS rules, and a Unix folder's are mostly lower
  // case: that spelling is tried before the folder is listed.
  std::string lower = resolved + LowerCase(part);
  if (lower != candidate && stat(lower.c_str(), &st) == 0) return lower;
  const std::string match = EntryInAnyCase(resolved.empty() ? "." : resolved, part);
  found = !match.empty();
  return found ? resolved + match : candidate;
}

}  // namespace

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty()) return p;
  struct stat st {};
  if (stat(p.c_str(), &st) == 0) return p;

  std::string resolved = p[0] == '/' ? "/" : "";
  size_t pos = p[0] == '/' ? 1 : 0;
  bool found = true;
  while (pos <= p.size()) {
    const size_t slash = std::min(p.find('/', pos), p.size());
    const std::string part = p.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    if (found) {
      resolved = Component(resolved, part, found);
    } else {
      resolved += part;
    }
    if (pos <= p.size()) resolved += '/';
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

const char* FileTypeName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

[[noreturn]] void ThrowNotRegular(const std::string& path, mode_t mode) {
  throw FileFault(kPathFileAccessError, 0,
                  path + ": " + FileTypeName(mode) + ", where a regular file belongs");
}

[[noreturn]] void ThrowTooLarge(const std::string& path, uint64_t size, size_t maxBytes) {
  throw FileFault(kOutOfStringSpace, 0,
                  path + ": " + std::to_string(size) + " bytes or more, over the limit of " +
                      std::to_string(maxBytes) + " bytes for this file");
}

// -1 with errno set when the file cannot be opened. Anything but a regular file is refused
// before it is opened (opening a FIFO waits for a writer, opening a serial port raises its
// lines), and again on the open descriptor, in case the name changed between the two looks.
OwnedFd OpenRegularFile(const std::string& path, int flags, struct stat& st, mode_t mode = 0) {
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ThrowNotRegular(path, st.st_mode);
  OwnedFd fd(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd.Valid()) return fd;
  if (fstat(fd.Get(), &st) != 0) return OwnedFd();  // errno kept by the close
  if (!S_ISREG(st.st_mode)) ThrowNotRegular(path, st.st_mode);
  return fd;
}

enum class OverLimit : uint8_t { Refuse, Cut };

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes,
                                           OverLimit over) {
  const std::string target = ResolvePath(path);
  struct stat st {};
  const OwnedFd fd = OpenRegularFile(target, O_RDONLY, st);
  if (!fd.Valid()) return std::nullopt;
  const auto size = static_cast<uint64_t>(st.st_size);
  if (over == OverLimit::Refuse && size > maxBytes) ThrowTooLarge(target, size, maxBytes);
  // One byte past the limit tells a file that grew over it since fstat.
  const size_t wanted = over == OverLimit::Refuse && maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(size, maxBytes)));
  char buf[65536];
  while (out.size() < wanted) {
    const ssize_t n = read(fd.Get(), buf, std::min(sizeof buf, wanted - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, "read " + target);
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  if (out.size() > maxBytes) {
    if (over == OverLimit::Refuse) ThrowTooLarge(target, out.size(), maxBytes);
    out.resize(maxBytes);
  }
  return out;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  return ReadRegularFile(path, SIZE_MAX, OverLimit::Refuse);
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
  return ReadRegularFile(path, maxBytes, OverLimit::Refuse);
}

std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes) {
  return ReadRegularFile(path, maxBytes, OverLimit::Cut);
}

std::string ReadRequiredFile(const std::string& path, size_t maxBytes, int16_t location,
                             const std::string& what) {
  std::optional<std::string> bytes;
  try {
    bytes = ReadWholeFile(path, maxBytes);
  } catch (const FileFault& fault) {
    throw FileFault(fault.errorNumber, location, what + " " + fault.what());
  }
  if (!bytes) {
    const int err = errno;
    throw FileFault(ErrorNumberFromErrno(err), location,
                    what + " " + path + ": " + std::strerror(err));
  }
  return *std::move(bytes);
}

std::optional<std::string> ReadFileRange(const std::string& path, int64_t offset, size_t length) {
  const std::string target = ResolvePath(path);
  struct stat st {};
  const OwnedFd fd = OpenRegularFile(target, O_RDONLY, st);
  if (!fd.Valid()) return std::nullopt;
  std::string out(length, '\0');
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd.Get(), out.data() + done, length - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, "read " + target);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

std::string ThisHostName() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "localhost";
  std::string name = buffer;
  // Far shorter than the 108 bytes of a socket address leave room for.
  if (name.size() > 64) name.resize(64);
  // A name is a part of a file name here: nothing in it may separate or hide.
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.') c = '_';
  }
  return name;
}

namespace {

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, what);
    done += static_cast<size_t>(n);
  }
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary's name: "<name>.tmp<host>.<pid>". The host is in it because a game folder may
// be shared by several machines, where the same process number means different processes.
std::string TemporaryName(const std::string& target) {
  return target + ".tmp" + ThisHostName() + "." + std::to_string(getpid());
}

// The "<name>.tmp<host>.<pid>" files of this machine's writers that died before their rename
// (kill -9, a power cut): removed unless that process still runs. One with our own number is
// no longer in use either. Another machine's are left to it: its processes cannot be asked
// from here. Names of the older "<name>.tmp<pid>" form do not say whose they are and stay.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string prefix = NameOf(target) + ".tmp" + ThisHostName() + ".";
  const OwnedDir dir = OpenDir(DirectoryOf(target));
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    const auto pid = static_cast<pid_t>(std::stol(std::string(digits)));
    if (pid != getpid() && pid > 0 && (kill(pid, 0) == 0 || errno == EPERM)) continue;
    unlinkat(dirfd(dir.get()), entry->d_name, 0);
  }
}

// The file a chain of symbolic links ends at (the path itself when it is none), so that the
// rename replaces that file in its own folder instead of turning the link into a file. A link
// to a missing file names the file to create.
std::string FollowLinks(std::string path) {
  constexpr int kMostLinks = 40;  // the kernel's own limit on a chain
  for (int hop = 0; hop < kMostLinks; ++hop) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return path;
    link.resize(static_cast<size_t>(n));
    if (link[0] == '/') {
      path = std::move(link);
    } else {
      path = DirectoryOf(path);
      path += '/';
      path += link;
    }
  }
  return path;
}

// The file system keeps no unnamed files (or the kernel predates them).
bool UnnamedFilesUnsupported(int err) {
  return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// Gives an unnamed file (O_TMPFILE) its name. Through /proc first; the descriptor itself needs
// a privilege, so it is the second choice.
bool LinkUnnamed(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// Collects a streamed text into writes of whole 64 KB blocks.
class BlockWriter {
 public:
  BlockWriter(int fd, std::string what) : fd_(fd), what_(std::move(what)) {
    buffer_.reserve(kBlock);
  }
  void Write(std::string_view text) {
    written_ += static_cast<int64_t>(text.size());
    if (buffer_.size() + text.size() > kBlock) Flush();
    if (text.size() >= kBlock) {
      Put(text);
    } else {
      buffer_.append(text);
    }
  }
  void Flush() {
    Put(buffer_);
    buffer_.clear();
  }
  int64_t Written() const { return written_; }

 private:
  static constexpr size_t kBlock = 65536;
  void Put(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowFileFault(errno, what_);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  int fd_;
  std::string what_;
  std::string buffer_;
  int64_t written_ = 0;
};

// A board may let the door write its drop file but not the folder it stands in: then the file
// is rewritten in place, its new length set only after the whole text is in.
void RewriteInPlace(const std::string& target, const Producer& produce) {
  struct stat st {};
  OwnedFd fd = OpenRegularFile(target, O_WRONLY, st);
  if (!fd.Valid()) ThrowFileFault(errno, "open " + target);
  BlockWriter out(fd.Get(), "write " + target);
  produce([&out](std::string_view text) { out.Write(text); });
  out.Flush();
  if (ftruncate(fd.Get(), static_cast<off_t>(out.Written())) != 0) {
    ThrowFileFault(errno, "write " + target);
  }
  if (!fd.Close()) ThrowFileFault(errno, "close " + target);
}

enum class Replaced : uint8_t { Done, NoUnnamedFiles, FolderClosed };

// Writes the text beside target and renames it over target. An unnamed file gets the temporary
// name only once the text is complete (and synced, unless RenameOnly), just before the rename,
// so a writer killed on the way leaves nothing behind.
Replaced ReplaceThroughTemporary(const std::string& target, const Producer& produce, bool unnamed,
                                 const struct stat* old, Durability durability) {
  const std::string temp = TemporaryName(target);
  const mode_t mode = old != nullptr ? (old->st_mode & 07777) : 0644;
  OwnedFd owned(unnamed ? open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode)
                        : open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  const int fd = owned.Get();
  if (fd < 0) {
    const int err = errno;
    if (unnamed && UnnamedFilesUnsupported(err)) return Replaced::NoUnnamedFiles;
    if (old != nullptr && (err == EACCES || err == EPERM)) return Replaced::FolderClosed;
    ThrowFileFault(err, "create " + temp);
  }
  try {
    BlockWriter out(fd, "write " + temp);
    produce([&out](std::string_view text) { out.Write(text); });
    out.Flush();
  } catch (...) {
    owned.Reset();  // closed before the name goes
    if (!unnamed) unlink(temp.c_str());
    throw;
  }
  if (old != nullptr) {
    // Keep the board's owner and mode; failing to chown (not root) is harmless.
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
    }
    fchmod(fd, mode);
  }
  if (durability == Durability::Synced && fsync(fd) != 0) {
    const int err = errno;
    owned.Reset();
    if (!unnamed) unlink(temp.c_str());
    ThrowFileFault(err, "write " + temp);
  }
  if (unnamed) {
    unlink(temp.c_str());  // a leftover of a dead process that had our number
    if (!LinkUnnamed(fd, temp)) return Replaced::NoUnnamedFiles;
  }
  if (!owned.Close()) {
    const int err = errno;
    unlink(temp.c_str());
    ThrowFileFault(err, "write " + temp);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    ThrowFileFault(err, "rename " + target);
  }
  return Replaced::Done;
}

}  // namespace

void ReplaceFileStreamed(const std::string& path, const Producer& produce, Durability durability,
                         WhenFolderClosed closed) {
  const std::string target = FollowLinks(ResolvePath(path));
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  RemoveStaleTemporaries(target);
  Replaced result =
      ReplaceThroughTemporary(target, produce, true, existed ? &old : nullptr, durability);
  if (result == Replaced::NoUnnamedFiles) {
    result = ReplaceThroughTemporary(target, produce, false, existed ? &old : nullptr, durability);
  }
  if (result != Replaced::FolderClosed) return;
  if (closed == WhenFolderClosed::Fail) ThrowFileFault(EACCES, "create " + TemporaryName(target));
  RewriteInPlace(target, produce);
}

void ReplaceFileContents(const std::string& path, const std::string& bytes) {
  ReplaceFileStreamed(path, [&bytes](const FileSink& write) { write(bytes); });
}

void WriteFileAt(const std::string& path, int64_t offset, const std::string& bytes) {
  const std::string target = ResolvePath(path);
  struct stat st {};
  OwnedFd fd = OpenRegularFile(target, O_WRONLY, st);
  if (!fd.Valid()) ThrowFileFault(errno, "open " + target);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd.Get(), bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, "write " + target);
    done += static_cast<size_t>(n);
  }
  if (!fd.Close()) ThrowFileFault(errno, "close " + target);
}

void AppendToFile(const std::string& path, const std::string& bytes) {
  const std::string target = ResolvePath(path);
  OwnedFd fd(OpenForAppend(target));
  if (!fd.Valid()) ThrowFileFault(errno, "open " + target);
  WriteAll(fd.Get(), bytes, "append " + target);
  if (!fd.Close()) ThrowFileFault(errno, "close " + target);
}

int OpenForAppend(const std::string& path) {
  struct stat st {};
  return OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, st, 0644).Release();
}

int OpenRegular(const std::string& path, int flags) {
  struct stat st {};
  return OpenRegularFile(path, flags, st, 0644).Release();
}
