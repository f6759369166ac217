#include "platform/record_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/number_text.h"

namespace {

constexpr int64_t kFirstBackoffMillis = 1;
constexpr int64_t kLongestBackoffMillis = 100;

// Readable now, without waiting.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

// A whole-file lock of type on fd: a busy one is tried again after waits of 1 ms doubling to
// 100 ms, until wait.hungUp() says the caller is gone or wait.limitMillis have passed.
void WaitForLock(int fd, short type, const LockWait& wait, const std::string& name,
                 int16_t location) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int hangUpFd = wait.hangUpFd;
  int64_t backoff = kFirstBackoffMillis;
  // Time is summed wait by wait, each counted at most as long as it was asked to last: a wall
  // clock set back or forward meanwhile neither stretches the limit nor ends it early.
  int64_t waited = 0;
  for (;;) {
    if (fcntl(fd, F_SETLK, &lock) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) ThrowFileFault(errno, "lock " + name, location);
    if (wait.hungUp && wait.hungUp()) throw LockWaitAbandoned("lock " + name + ": caller gone");
    if (waited >= wait.limitMillis || wait.clock == nullptr) {
      throw FileFault(kDeviceTimeout, location,
                      "lock " + name + ": the lock was not had in " +
                          std::to_string(wait.limitMillis / 1000) + " s");
    }
    const int64_t millis = std::min(backoff, wait.limitMillis - waited);
    std::array<int, 2> fds{};
    size_t count = 0;
    if (hangUpFd >= 0) fds[count++] = hangUpFd;
    if (wait.serviceFd >= 0) fds[count++] = wait.serviceFd;
    const int64_t before = wait.clock->LocalMillis();
    wait.clock->WaitReadable(std::span<const int>(fds.data(), count), millis);
    waited += std::clamp<int64_t>(wait.clock->LocalMillis() - before, 0, millis);
    if (wait.service) wait.service();
    if (wait.hungUp && wait.hungUp()) throw LockWaitAbandoned("lock " + name + ": caller gone");
    // A descriptor that stays readable without a hang-up would end every wait at once.
    if (hangUpFd >= 0 && Readable(hangUpFd)) hangUpFd = -1;
    backoff = std::min(backoff * 2, kLongestBackoffMillis);
  }
}

// The open file is still the one the path names. Only a file seen replaced or removed counts
// as another: a look that fails for any other reason keeps the file as opened.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  if (fstat(fd, &opened) != 0) return true;
  if (stat(path.c_str(), &named) != 0) return errno != ENOENT;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

LockedRecordFile::LockedRecordFile(const std::string& path, Mode mode, size_t recordSize,
                                   const std::string& name, int16_t location, const LockWait& wait)
    : recordSize_(recordSize), name_(name), location_(location) {
  // A file replaced again and again is followed this many times, and then kept as last opened:
  // a file system whose names and open files never agree must not hold the door for good.
  constexpr int kMostReopens = 20;
  for (int reopen = 0;; ++reopen) {
    try {
      fd_ = OpenRegular(path, mode == Mode::Write ? O_RDWR | O_CREAT : O_RDONLY);
    } catch (FileFault& fault) {
      fault.location = location;
      throw;
    }
    if (fd_ < 0) Fault(errno, "open");
    try {
      TakeLock(mode == Mode::Write ? F_WRLCK : F_RDLCK, wait);
    } catch (...) {
      close(fd_);
      throw;
    }
    // The sysop's commands replace the whole file under its lock (a new file renamed over the
    // old one); whoever waited meanwhile holds the lock of a file nobody reads any more, and
    // opens the one now under the name instead.
    if (reopen == kMostReopens || StillNamed(fd_, path)) return;
    close(fd_);
  }
}

LockedRecordFile::~LockedRecordFile() {
  close(fd_);
}

void LockedRecordFile::TakeLock(short type, const LockWait& wait) {
  WaitForLock(fd_, type, wait, name_, location_);
}

void LockedRecordFile::Fault(int err, const std::string& what) const {
  ThrowFileFault(err, what + " " + name_, location_);
}

void LockedRecordFile::BadRecord(int32_t n) const {
  throw FileFault(kBadRecordNumber, location_, "record " + std::to_string(n) + " of " + name_);
}

int64_t LockedRecordFile::Length() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fault(errno, "stat");
  return st.st_size;
}

int32_t LockedRecordFile::Count() const {
  return ClampInt32(
      RoundHalfEven(static_cast<double>(Length()) / static_cast<double>(recordSize_)));
}

size_t LockedRecordFile::ReadAt(uint8_t* out, size_t size, int64_t offset) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        pread(fd_, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fault(errno, "read");
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void LockedRecordFile::ReadRecord(int32_t n, uint8_t* out) const {
  if (n < 1 || n > Count()) BadRecord(n);
  ReadRecords(n, 1, out);
}

void LockedRecordFile::ReadRecords(int32_t first, size_t records, uint8_t* out) const {
  const size_t want = records * recordSize_;
  const size_t got =
      ReadAt(out, want, static_cast<int64_t>(first - 1) * static_cast<int64_t>(recordSize_));
  std::memset(out + got, 0, want - got);
}

void LockedRecordFile::WriteRecord(int32_t n, const uint8_t* bytes) const {
  if (n < 1 || n > Count() + 1) BadRecord(n);
  const int64_t offset = static_cast<int64_t>(n - 1) * static_cast<int64_t>(recordSize_);
  const int64_t oldLength = Length();
  size_t done = 0;
  while (done < recordSize_) {
    const ssize_t w = pwrite(fd_, bytes + done, recordSize_ - done,
                             static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      const int err = errno;
      if (Length() > oldLength && ftruncate(fd_, static_cast<off_t>(oldLength)) != 0) {
      }
      Fault(err, "write");
    }
    done += static_cast<size_t>(w);
  }
}

PositionalReader::PositionalReader(const std::string& path, const std::string& name,
                                   int16_t location)
    : name_(name), location_(location) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) ThrowFileFault(errno, "read " + name_, location_);
}

PositionalReader::~PositionalReader() {
  close(fd_);
}

size_t PositionalReader::ReadAt(char* out, size_t size, int64_t offset) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        pread(fd_, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, "read " + name_, location_);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void AppendUnderLock(const std::string& path, std::string_view text, const std::string& name,
                     int16_t location, const LockWait& wait) {
  int fd = -1;
  try {
    fd = OpenForAppend(path);
  } catch (FileFault& fault) {
    fault.location = location;
    throw;
  }
  if (fd < 0) ThrowFileFault(errno, "open " + name, location);
  try {
    WaitForLock(fd, F_WRLCK, wait, name, location);
    // A line is all there or not at all: one cut short (a full disk, a file-size limit) is
    // taken back to where the file ended, so the next line does not join its remains.
    struct stat st {};
    const off_t end = fstat(fd, &st) == 0 ? st.st_size : -1;
    while (!text.empty()) {
      const ssize_t n = write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        if (end >= 0) {
          while (ftruncate(fd, end) != 0 && errno == EINTR) {
          }
        }
        ThrowFileFault(err, "append " + name, location);
      }
      text.remove_prefix(static_cast<size_t>(n));
    }
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}
