/*
 * Closes descriptors and directory streams for their owners, wraps an epoll set, and offers a
 * monotonic clock and a bounded wait. OwnedFd holds the epoll set's own descriptor, while the
 * members of the set stay with their callers.
 */
#include "platform/descriptors.h"

#include <poll.h>
#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

void OwnedFd::Reset(int fd) {
  // Resetting to the descriptor already held must not close it, or fd_ would name a closed one.
  if (fd_ >= 0 && fd_ != fd) {
    const int saved = errno;
    close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

bool OwnedFd::Close() {
  // Released before the close, so the destructor cannot close the same number again after a
  // failure, when it may already belong to another file.
  const int fd = Release();
  return fd < 0 || close(fd) == 0;
}

void DirCloser::operator()(DIR* dir) const {
  const int saved = errno;
  closedir(dir);
  errno = saved;
}

OwnedDir OpenDir(const std::string& path) {
  return OwnedDir(opendir(path.c_str()));
}

namespace {

uint32_t EpollEvents(uint32_t events) {
  uint32_t e = 0;
  if ((events & PollSet::kReadable) != 0) e |= EPOLLIN;
  if ((events & PollSet::kWritable) != 0) e |= EPOLLOUT;
  if ((events & PollSet::kPeerClosed) != 0) e |= EPOLLRDHUP;
  return e;
}

bool Control(int set, int op, int fd, uint32_t events) {
  epoll_event event{};
  event.events = EpollEvents(events);
  event.data.fd = fd;
  return epoll_ctl(set, op, fd, &event) == 0;
}

}  // namespace

PollSet::PollSet() : set_(epoll_create1(EPOLL_CLOEXEC)) {}

bool PollSet::Add(int fd, uint32_t events) {
  return Control(set_.Get(), EPOLL_CTL_ADD, fd, events);
}

bool PollSet::Change(int fd, uint32_t events) {
  return Control(set_.Get(), EPOLL_CTL_MOD, fd, events);
}

void PollSet::Remove(int fd) {
  epoll_ctl(set_.Get(), EPOLL_CTL_DEL, fd, nullptr);
}

int64_t MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool WaitForReadable(std::span<const int> fds, int64_t millis) {
  std::vector<pollfd> pfds;
  for (int fd : fds) {
    if (fd >= 0) pfds.push_back({fd, POLLIN, 0});
  }
  // Without this a negative wait would make poll block with no limit.
  if (millis < 0) millis = 0;
  return poll(pfds.data(), pfds.size(), static_cast<int>(millis > 86400000 ? 86400000 : millis)) >=
             0 ||
         errno == EINTR;
}
