#include "door/node_sockets.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "door/session.h"
#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/unix_socket.h"

namespace {

// Doors sharing one node number; far more than a board runs at once.
constexpr int kMaxInstances = 99;
// The folder's lock is held for a few system calls at a time; a holder that keeps it longer is
// stuck, and the door starts without removing stale sockets rather than wait on it.
constexpr int kFolderLockMillis = 500;
constexpr std::string_view kSocketSuffix = ".sock";

using node_protocol::Message;
using node_protocol::MessageReader;
using node_protocol::MessageType;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Node and instance of a valid label, for the listing's order.
std::pair<long, long> LabelOrder(const std::string& label) {
  const size_t dash = label.find('-');
  const long node = std::atol(label.substr(0, dash).c_str());
  const long instance = dash == std::string::npos ? 1 : std::atol(label.c_str() + dash + 1);
  return {node, instance};
}

// Nobody listens at path any more: its door was killed before it could remove it. Only a
// socket of this user's can be that; any other file of the name is left alone.
bool Stale(const std::string& path) {
  if (!OwnSocketFile(path)) return false;
  const OwnedFd fd(ConnectUnixSocket(path));
  if (fd.Valid()) return false;
  return errno == ECONNREFUSED;
}

void RemoveIfStale(const std::string& folder, const std::string& path) {
  FolderLock lock(folder, kFolderLockMillis);
  if (lock.Held() && Stale(path)) unlink(path.c_str());
}

bool ValidHost(std::string_view host) {
  return !host.empty() && host.size() <= 64 && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
  });
}

// A node's socket in the folder: label@host.sock, or an older door's label.sock (host empty).
struct SocketEntry {
  std::string label, host, path;
};

std::optional<SocketEntry> ParseSocketName(const std::string& folder, std::string_view name) {
  if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - kSocketSuffix.size());
  const size_t at = stem.find('@');
  const std::string_view label = stem.substr(0, at);
  const std::string_view host = at == std::string_view::npos ? "" : stem.substr(at + 1);
  if (!ValidNodeLabel(label) || (at != std::string_view::npos && !ValidHost(host))) {
    return std::nullopt;
  }
  return SocketEntry{std::string(label), std::string(host), folder + "/" + std::string(name)};
}

// The nodes' sockets in folder, in node order; none when there is no folder. A folder others
// may reach is not read: what it holds may be anyone's.
std::vector<SocketEntry> SocketsIn(const std::string& folder) {
  std::vector<SocketEntry> sockets;
  if (const std::string fault = PrivateFolderFault(folder); !fault.empty()) {
    throw FileFault(kPermissionDenied, kLocationNodeSocket, fault);
  }
  const OwnedDir dir = OpenDir(folder);
  if (dir == nullptr) {
    if (errno == ENOENT) return sockets;
    ThrowFileFault(errno, "the nodes' folder " + folder, kLocationNodeSocket);
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (std::optional<SocketEntry> e = ParseSocketName(folder, entry->d_name)) {
      sockets.push_back(std::move(*e));
    }
  }
  std::sort(sockets.begin(), sockets.end(), [](const SocketEntry& a, const SocketEntry& b) {
    return std::pair(LabelOrder(a.label), a.host) < std::pair(LabelOrder(b.label), b.host);
  });
  return sockets;
}

// The socket of an older door on this machine answers at the old name: its label is taken.
bool OldNameLive(const std::string& folder, const std::string& label) {
  return OwnedFd(ConnectUnixSocket(OldNodeSocketPath(folder, label))).Valid();
}

// A door asked for its description, until it answers.
struct Asked {
  NodeInfo info;
  OwnedFd fd;
  MessageReader reader;
};

// The question sent to the door of the socket; nullopt when nobody is there (this machine's
// stale socket, which is removed, or a name gone meanwhile).
std::optional<Asked> Ask(const std::string& folder, const SocketEntry& socket) {
  Asked a;
  a.info.label = socket.label;
  a.info.node = static_cast<int>(LabelOrder(socket.label).first);
  a.info.host = socket.host;
  if (!socket.host.empty() && socket.host != ThisHostName()) {
    // A socket works only on the machine that made it; from here it reads as a dead door.
    if (!IsSocketFile(socket.path)) return std::nullopt;
    a.info.elsewhere = true;
    a.info.refusal = "on " + socket.host;
    return a;
  }
  a.fd.Reset(ConnectUnixSocket(socket.path));
  if (!a.fd.Valid()) {
    const int err = errno;
    if (err == ECONNREFUSED && socket.host.empty()) {
      if (!OwnSocketFile(socket.path)) return std::nullopt;
      a.info.unknown = true;
      a.info.refusal = "nobody answers at " + socket.path +
                       ", an older tanglemat's name: gone, or on another machine";
      return a;
    }
    if (err == ECONNREFUSED) RemoveIfStale(folder, socket.path);
    if (err == ECONNREFUSED || err == ENOENT) return std::nullopt;
    // Someone is there (a full queue): the node is in a session.
    a.info.refusal = std::strerror(err);
    return a;
  }
  // Nothing is sent to or read from a server that could be impersonating a door.
  if (const int64_t uid = PeerUid(a.fd.Get()); !SameUserOrRoot(uid, geteuid())) {
    a.fd.Reset();
    a.info.untrusted = true;
    a.info.refusal = "served by uid " + std::to_string(uid) + ", not by this user or root; skipped";
    return a;
  }
  // A door that refuses at once has closed already; its refusal is still there to read.
  SendSome(a.fd.Get(),
           node_protocol::Encode(MessageType::Query,
                                 std::string(1, static_cast<char>(node_protocol::kVersion))));
  return a;
}

// Reads what the door has said; the connection is closed once it has answered or refused.
void TakeAnswer(Asked& a) {
  char buffer[4096];
  const ssize_t got = ReceiveSome(a.fd.Get(), buffer, sizeof buffer);
  if (got < 0 && errno == EAGAIN) return;
  if (got > 0) a.reader.Feed(std::string_view(buffer, static_cast<size_t>(got)));
  bool done = got <= 0 || a.reader.Broken();
  while (std::optional<Message> m = a.reader.Next()) {
    if (m->type == MessageType::Info) {
      a.info.answered = true;
      a.info.session = node_protocol::DecodeDescription(m->payload);
      done = true;
    } else if (m->type == MessageType::Refused) {
      a.info.refusal = m->payload;
      done = true;
    }
  }
  if (!done) return;
  if (!a.info.answered && a.info.refusal.empty()) a.info.refusal = "closed without an answer";
  a.fd.Reset();
}

}  // namespace

std::string NodesFolder() {
  const std::string& named = doorSession.startUp.environment.nodesFolder;
  return !named.empty() ? named : std::string("nodes");
}

std::string NodeLabel(int node, int instance) {
  const std::string number = std::to_string(node);
  return instance <= 1 ? number : number + "-" + std::to_string(instance);
}

bool ValidNodeLabel(std::string_view label) {
  const size_t dash = label.find('-');
  if (dash == std::string_view::npos) return AllDigits(label);
  const std::string_view instance = label.substr(dash + 1);
  return AllDigits(label.substr(0, dash)) && AllDigits(instance) && instance[0] != '0' &&
         instance != "1";
}

std::string NodeSocketPath(const std::string& folder, std::string_view label) {
  return folder + "/" + std::string(label) + "@" + ThisHostName() + std::string(kSocketSuffix);
}

std::string OldNodeSocketPath(const std::string& folder, std::string_view label) {
  return folder + "/" + std::string(label) + std::string(kSocketSuffix);
}

ClaimedSocket ClaimNodeSocket(const std::string& folder, int node) {
  ClaimedSocket claimed;
  if (!MakePrivateFolder(folder, &claimed.failure)) return claimed;
  // Under the lock a name whose socket nobody listens on is free again; without it such a
  // socket may be one another door has made and not yet listened on, so it is passed over.
  FolderLock lock(folder, kFolderLockMillis);
  for (int instance = 1; instance <= kMaxInstances; ++instance) {
    const std::string label = NodeLabel(node, instance);
    if (OldNameLive(folder, label)) continue;
    const std::string path = NodeSocketPath(folder, label);
    int fd = ListenUnixSocket(path);
    if (fd < 0 && errno == EADDRINUSE && lock.Held() && Stale(path)) {
      unlink(path.c_str());
      fd = ListenUnixSocket(path);
    }
    if (fd >= 0) return ClaimedSocket{fd, label, path, {}};
    if (errno != EADDRINUSE) {
      claimed.failure = path + ": " + std::strerror(errno);
      return claimed;
    }
  }
  errno = EADDRINUSE;
  claimed.failure = "every name of node " + std::to_string(node) + " in " + folder + " is taken";
  return claimed;
}

int ConnectNode(const std::string& folder, std::string_view label, std::string* path,
                int64_t* peerUid) {
  if (!ValidNodeLabel(label)) {
    errno = ENOENT;
    return -1;
  }
  // This machine's name first; an older door's, when this one has no socket by that name.
  std::string tried = NodeSocketPath(folder, label);
  OwnedFd fd(ConnectUnixSocket(tried));
  if (!fd.Valid() && errno == ENOENT) {
    tried = OldNodeSocketPath(folder, label);
    fd.Reset(ConnectUnixSocket(tried));
  }
  if (path != nullptr) *path = tried;
  if (!fd.Valid()) return -1;
  const int64_t uid = PeerUid(fd.Get());
  if (peerUid != nullptr) *peerUid = uid;
  if (!SameUserOrRoot(uid, geteuid())) {
    fd.Reset();
    errno = EPERM;
    return -1;
  }
  return fd.Release();
}

std::vector<std::string> HostsOfLabel(const std::string& folder, std::string_view label) {
  std::vector<std::string> hosts;
  const std::string here = ThisHostName();
  try {
    for (const SocketEntry& e : SocketsIn(folder)) {
      if (e.label == label && !e.host.empty() && e.host != here) hosts.push_back(e.host);
    }
  } catch (const FileFault&) {
    // A folder that cannot be read names no machine; the caller says there is no such node.
  }
  return hosts;
}

int CountInSession(const std::vector<NodeInfo>& nodes) {
  return static_cast<int>(std::count_if(
      nodes.begin(), nodes.end(), [](const NodeInfo& n) { return !n.untrusted && !n.unknown; }));
}

std::vector<NodeInfo> LiveNodes(const std::string& folder, int answerMillis) {
  std::vector<Asked> asked;
  for (const SocketEntry& socket : SocketsIn(folder)) {
    if (std::optional<Asked> a = Ask(folder, socket)) asked.push_back(std::move(*a));
  }
  const int64_t deadline = MonotonicMillis() + answerMillis;
  for (;;) {
    std::vector<int> fds;
    for (const Asked& a : asked) {
      if (a.fd.Valid()) fds.push_back(a.fd.Get());
    }
    const int64_t left = deadline - MonotonicMillis();
    if (fds.empty() || left <= 0) break;
    if (!WaitForReadable(fds, left)) break;
    for (Asked& a : asked) {
      if (a.fd.Valid()) TakeAnswer(a);
    }
  }
  std::vector<NodeInfo> nodes;
  for (Asked& a : asked) {
    if (a.fd.Valid()) {
      a.fd.Reset();
      a.info.refusal = "no answer (the door is busy)";
    }
    nodes.push_back(std::move(a.info));
  }
  return nodes;
}
