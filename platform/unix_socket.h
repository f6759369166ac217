#pragma once
// Unix-domain stream sockets in a private folder: the node's socket for the sysop's watchers.
// Every descriptor made here is close-on-exec (the sysop's shell never inherits one) and
// non-blocking (a watcher that stops reading never stops the door).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptors.h"

// Makes the folder with mode 0700 when it is missing. Made or found, it must be a folder of
// its own (not a symbolic link), owned by this process's user and closed to everyone else
// (mode 0700 or stricter): whoever may write in it could serve a socket under another's name.
// False with errno when it cannot be made or fails that; why, in words, goes to *why.
bool MakePrivateFolder(const std::string& path, std::string* why = nullptr);
// The same check of a folder that is there: empty when it may be used, else why not. Empty
// too when there is no such folder (nobody has made a socket in it).
std::string PrivateFolderFault(const std::string& path);

// A socket file itself, not a regular file or a symbolic link of that name.
bool IsSocketFile(const std::string& path);
// A socket file owned by this process's user: the only kind of file a socket's cleaner may
// remove.
bool OwnSocketFile(const std::string& path);
// The user that served the connection may be trusted with what the sysop types and sees: the
// same user as this process, or root.
bool SameUserOrRoot(int64_t peerUid, int64_t ownUid);

// Listens at path, which must not exist; the socket file gets mode 0600. -1 with errno when it
// cannot (EADDRINUSE: something has the name, ENAMETOOLONG: longer than a socket address holds).
int ListenUnixSocket(const std::string& path);
// Connects to the socket at path. -1 with errno: ENOENT (no socket), ECONNREFUSED (nobody
// listens: the socket of a process that has gone), EAGAIN (its queue is full), EACCES.
int ConnectUnixSocket(const std::string& path);
// The next connection waiting at a listening socket, -1 when none waits.
int AcceptUnixSocket(int listenFd);
// The user id of the process at the other end (SO_PEERCRED); -1 when it cannot be told.
int64_t PeerUid(int fd);

// Sends what the socket takes now; the bytes sent, or -1 when the connection is broken.
ssize_t SendSome(int fd, std::string_view bytes);
// Reads what waits, up to size bytes: the count, 0 at the end of the stream, -1 with errno
// EAGAIN when nothing waits and with another errno on a broken connection.
ssize_t ReceiveSome(int fd, char* out, size_t size);

// The identity of the file at path, to tell later whether the name still holds the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);  // all zero when there is no file

// An exclusive lock on a folder (flock), held until destroyed: the nodes that claim a socket
// name or remove a stale one take it, so none removes a socket another has just made. Tried
// again for up to limitMillis, as the holders keep it only for a few system calls.
class FolderLock {
 public:
  FolderLock(const std::string& folder, int limitMillis);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Held() const { return held_; }

 private:
  OwnedFd fd_;
  bool held_ = false;
};
