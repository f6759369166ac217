#pragma once
// Descriptors and directory streams owned by one holder, closed once when it lets go, and the
// poll set the door's waits watch. The only place outside which no descriptor is closed by hand.
#include <dirent.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

// A descriptor the holder closes: moved, never copied. -1 holds none.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(); }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the one held (errno kept as it was) and holds fd instead.
  void Reset(int fd = -1);
  // Closes now; false with errno when the close reports a fault (a file's last write that
  // failed). Holds none afterwards either way.
  bool Close();

 private:
  int fd_ = -1;
};

struct DirCloser {
  void operator()(DIR* dir) const;
};
// An open directory stream; empty (errno set) when it cannot be opened.
using OwnedDir = std::unique_ptr<DIR, DirCloser>;
OwnedDir OpenDir(const std::string& path);

// A set of descriptors whose one descriptor (Fd) becomes readable when any of them is ready, so
// a wait watches the whole set as one. Members are not owned: each is removed before it closes
// (a closed descriptor leaves the set by itself).
class PollSet {
 public:
  // What a member is watched for. A hang-up and an error are reported whatever is asked.
  enum Event : uint32_t { kReadable = 1, kWritable = 2, kPeerClosed = 4 };
  PollSet();
  bool Valid() const { return set_.Valid(); }
  int Fd() const { return set_.Get(); }
  // False with errno: EEXIST when fd is in already, EPERM for a regular file, EBADF.
  bool Add(int fd, uint32_t events);
  bool Change(int fd, uint32_t events);
  void Remove(int fd);

 private:
  OwnedFd set_;
};

// The system's monotonic clock in milliseconds: the deadlines of the waits below the door's
// clock (a connection made, a write the caller does not take, the nodes' answers).
int64_t MonotonicMillis();

// Blocks until one of fds (those >= 0) is readable or millis have passed (at most a day); a
// signal ends it early. fds may be empty. False when the wait failed for another reason.
bool WaitForReadable(std::span<const int> fds, int64_t millis);
