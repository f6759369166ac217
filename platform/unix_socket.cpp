#include "platform/unix_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// false with ENAMETOOLONG when the path does not fit in a socket address.
bool AddressOf(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() {
  return socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Why the folder at path may not hold the nodes' sockets (err gets the errno it amounts to);
// empty when it may.
std::string FolderFault(const std::string& path, int& err) {
  // A trailing slash would make lstat look through a symbolic link.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) {
    err = errno;
    return path + ": " + std::strerror(err);
  }
  err = 0;
  if (S_ISLNK(st.st_mode)) {
    err = ELOOP;
    return path + " is a symbolic link; the nodes' folder must be a folder of its own";
  }
  if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
    return path + " is not a folder";
  }
  if (st.st_uid != geteuid()) {
    err = EPERM;
    return path + " belongs to uid " + std::to_string(st.st_uid) + ", not to uid " +
           std::to_string(geteuid()) + " this runs as";
  }
  if ((st.st_mode & 077) != 0) {
    err = EPERM;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return path + " has mode " + mode + "; others may reach it (chmod 700 " + path + ")";
  }
  return {};
}

}  // namespace

bool MakePrivateFolder(const std::string& path, std::string* why) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why != nullptr) *why = path + ": " + std::strerror(errno);
    return false;
  }
  int err = 0;
  const std::string fault = FolderFault(path, err);
  if (fault.empty()) return true;
  if (why != nullptr) *why = fault;
  errno = err;
  return false;
}

std::string PrivateFolderFault(const std::string& path) {
  int err = 0;
  const std::string fault = FolderFault(path, err);
  return err == ENOENT ? std::string() : fault;
}

bool IsSocketFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool OwnSocketFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

bool SameUserOrRoot(int64_t peerUid, int64_t ownUid) {
  return peerUid >= 0 && (peerUid == 0 || peerUid == ownUid);
}

int ListenUnixSocket(const std::string& path) {
  sockaddr_un address{};
  if (!AddressOf(path, address)) return -1;
  OwnedFd owned(NewSocket());
  const int fd = owned.Get();
  if (fd < 0) return -1;
  // The file's mode comes from the umask at bind; the door is single-threaded, so changing the
  // process's umask for the one call is safe.
  const mode_t old = umask(0177);
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old);
  if (bound != 0) return -1;  // closed with errno kept
  if (listen(fd, 8) != 0) {
    owned.Reset();
    unlink(path.c_str());
    return -1;
  }
  return owned.Release();
}

int ConnectUnixSocket(const std::string& path) {
  sockaddr_un address{};
  if (!AddressOf(path, address)) return -1;
  OwnedFd fd(NewSocket());
  if (!fd.Valid()) return -1;
  // A Unix socket connects at once or not at all; EAGAIN means the listener's queue is full.
  if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return -1;  // closed with errno kept
  }
  return fd.Release();
}

int AcceptUnixSocket(int listenFd) {
  for (;;) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int64_t PeerUid(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.uid;
}

ssize_t SendSome(int fd, std::string_view bytes) {
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return sent;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

ssize_t ReceiveSome(int fd, char* out, size_t size) {
  for (;;) {
    const ssize_t got = recv(fd, out, size, MSG_DONTWAIT);
    if (got >= 0 || errno != EINTR) {
      if (got < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
      return got;
    }
  }
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

FolderLock::FolderLock(const std::string& folder, int limitMillis) {
  fd_.Reset(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.Valid()) return;
  // Back-off from 1 ms doubling to 20 ms: the holders keep the lock for a few system calls only.
  long waitMillis = 1;
  long waited = 0;
  for (;;) {
    if (flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return;
    if (waited >= limitMillis) return;
    const timespec pause{0, waitMillis * 1000000L};
    nanosleep(&pause, nullptr);
    waited += waitMillis;
    waitMillis = std::min(waitMillis * 2, 20L);
  }
}

FolderLock::~FolderLock() {
  fd_.Reset();  // closing the descriptor ends the lock
}
