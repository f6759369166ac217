#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/number_text.h"

int16_t ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return 53;
    case ENOTDIR:
      return 76;
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 61;
    case EEXIST:
      return 58;
    case EBADF:
      return 52;
    case EISDIR:
      return 75;
    case ENAMETOOLONG:
      return 64;
    case EMFILE:
    case ENFILE:
      return 67;
    case ENOMEM:
      return 7;
    case ENXIO:
    case ENODEV:
      return 68;
    case ETIMEDOUT:
      return 24;
    default:
      return 57;  // Device I/O Error
  }
}

void ThrowFileFault(int err, const std::string& what, int16_t location) {
  throw FileFault(ErrorNumberFromErrno(err), location, what + ": " + std::strerror(err));
}

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty()) return p;
  struct stat st {};
  if (stat(p.c_str(), &st) == 0) return p;

  std::string resolved = p[0] == '/' ? "/" : "";
  size_t pos = p[0] == '/' ? 1 : 0;
  bool found = true;
  while (pos <= p.size()) {
    size_t slash = p.find('/', pos);
    std::string part = p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? p.size() + 1 : slash + 1;
    if (part.empty()) continue;
    std::string candidate = resolved + part;
    if (found && stat(candidate.c_str(), &st) != 0) {
      std::string dirName = resolved.empty() ? "." : resolved;
      std::string match;
      if (DIR* dir = opendir(dirName.c_str())) {
        const std::string want = UpperCase(part);
        while (dirent* entry = readdir(dir)) {
          if (UpperCase(entry->d_name) == want) {
            match = entry->d_name;
            break;
          }
        }
        closedir(dir);
      }
      if (match.empty()) {
        found = false;
      } else {
        candidate = resolved + match;
      }
    }
    resolved = candidate;
    if (pos <= p.size()) resolved += '/';
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

namespace {

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      ThrowFileFault(err, what);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void ReplaceFileContents(const std::string& path, const std::string& bytes) {
  const std::string target = ResolvePath(path);
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  const std::string temp = target + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                existed ? (old.st_mode & 07777) : 0644);
  if (fd < 0) {
    const int err = errno;
    // A board may let the door write its drop file but not the folder it stands in: then the
    // file is rewritten in place, its new length set only after the whole text is in.
    if (!existed || (err != EACCES && err != EPERM)) ThrowFileFault(err, "create " + temp);
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileFault(errno, "open " + target);
    WriteAll(fd, bytes, "write " + target);
    if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) {
      const int truncErr = errno;
      close(fd);
      ThrowFileFault(truncErr, "write " + target);
    }
    if (close(fd) != 0) ThrowFileFault(errno, "close " + target);
    return;
  }
  try {
    WriteAll(fd, bytes, "write " + temp);
  } catch (const FileFault&) {
    unlink(temp.c_str());
    throw;
  }
  if (existed) {
    // Keep the board's owner and mode; failing to chown (not root) is harmless.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    fchmod(fd, old.st_mode & 07777);
  }
  const int syncErr = fsync(fd) != 0 ? errno : 0;
  const int closeErr = close(fd) != 0 ? errno : 0;
  if (syncErr != 0 || closeErr != 0) {
    unlink(temp.c_str());
    ThrowFileFault(syncErr != 0 ? syncErr : closeErr, "write " + temp);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    ThrowFileFault(err, "rename " + target);
  }
}

namespace {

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

}  // namespace

void ReplaceFileStreamed(const std::string& path,
                         const std::function<void(const FileSink& write)>& produce) {
  const std::string target = ResolvePath(path);
  struct stat old {};
  const bool existed = stat(target.c_str(), &old) == 0;
  const std::string temp = target + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                existed ? (old.st_mode & 07777) : 0644);
  // As ReplaceFileContents: a folder the door may not write in gets the file rewritten in
  // place, its new length set only after the whole text is in.
  const bool inPlace = fd < 0;
  if (inPlace) {
    const int err = errno;
    if (!existed || (err != EACCES && err != EPERM)) ThrowFileFault(err, "create " + temp);
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileFault(errno, "open " + target);
  }
  const std::string& written = inPlace ? target : temp;
  BlockWriter out(fd, "write " + written);
  try {
    produce([&out](std::string_view text) { out.Write(text); });
    out.Flush();
    if (inPlace && ftruncate(fd, static_cast<off_t>(out.Written())) != 0) {
      ThrowFileFault(errno, "write " + target);
    }
  } catch (...) {
    close(fd);
    if (!inPlace) unlink(temp.c_str());
    throw;
  }
  if (inPlace) {
    if (close(fd) != 0) ThrowFileFault(errno, "close " + target);
    return;
  }
  if (existed) {
    // Keep the board's owner and mode; failing to chown (not root) is harmless.
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    fchmod(fd, old.st_mode & 07777);
  }
  const int syncErr = fsync(fd) != 0 ? errno : 0;
  const int closeErr = close(fd) != 0 ? errno : 0;
  if (syncErr != 0 || closeErr != 0) {
    unlink(temp.c_str());
    ThrowFileFault(syncErr != 0 ? syncErr : closeErr, "write " + temp);
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    ThrowFileFault(err, "rename " + target);
  }
}

void WriteFileAt(const std::string& path, int64_t offset, const std::string& bytes) {
  const std::string target = ResolvePath(path);
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) ThrowFileFault(errno, "open " + target);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      ThrowFileFault(err, "write " + target);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ThrowFileFault(errno, "close " + target);
}

void AppendToFile(const std::string& path, const std::string& bytes) {
  const std::string target = ResolvePath(path);
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileFault(errno, "open " + target);
  WriteAll(fd, bytes, "append " + target);
  if (close(fd) != 0) ThrowFileFault(errno, "close " + target);
}
