#include "door/node_sockets.h"

#include <dirent.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// Nobody listens at path any more: its door was killed before it could remove it.
bool Stale(const std::string& path) {
  const int fd = ConnectUnixSocket(path);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == ECONNREFUSED;
}

void RemoveIfStale(const std::string& folder, const std::string& path) {
  FolderLock lock(folder, kFolderLockMillis);
  if (lock.Held() && Stale(path)) unlink(path.c_str());
}

int64_t MonotonicMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The labels of the sockets in folder, in node order; none when there is no folder.
std::vector<std::string> LabelsIn(const std::string& folder) {
  std::vector<std::string> labels;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT) return labels;
    ThrowFileFault(errno, "the nodes' folder " + folder, kLocationNodeSocket);
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) continue;
    const std::string_view label = name.substr(0, name.size() - kSocketSuffix.size());
    if (ValidNodeLabel(label)) labels.emplace_back(label);
  }
  closedir(dir);
  std::sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
    return LabelOrder(a) < LabelOrder(b);
  });
  return labels;
}

// A door asked for its description, until it answers.
struct Asked {
  NodeInfo info;
  int fd = -1;
  MessageReader reader;
};

// The question sent to the door at label; nullopt when nobody is there (a stale socket, which
// is removed, or a name gone meanwhile).
std::optional<Asked> Ask(const std::string& folder, const std::string& label) {
  Asked a;
  a.info.label = label;
  a.info.node = static_cast<int>(LabelOrder(label).first);
  a.fd = ConnectNode(folder, label);
  if (a.fd < 0) {
    const int err = errno;
    if (err == ECONNREFUSED) RemoveIfStale(folder, NodeSocketPath(folder, label));
    if (err == ECONNREFUSED || err == ENOENT) return std::nullopt;
    // Someone is there (a full queue, another user's socket): the node is in a session.
    a.info.refusal = std::strerror(err);
    return a;
  }
  // A door that refuses at once has closed already; its refusal is still there to read.
  SendSome(a.fd, node_protocol::Encode(MessageType::Query,
                                       std::string(1, static_cast<char>(node_protocol::kVersion))));
  return a;
}

// Reads what the door has said; the connection is closed once it has answered or refused.
void TakeAnswer(Asked& a) {
  char buffer[4096];
  const ssize_t got = ReceiveSome(a.fd, buffer, sizeof buffer);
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
  close(a.fd);
  a.fd = -1;
}

}  // namespace

std::string NodesFolder() {
  const char* named = std::getenv("TANGLEMAT_NODES");
  return named != nullptr && *named != '\0' ? std::string(named) : std::string("nodes");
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
  return folder + "/" + std::string(label) + std::string(kSocketSuffix);
}

ClaimedSocket ClaimNodeSocket(const std::string& folder, int node) {
  ClaimedSocket claimed;
  if (!MakePrivateFolder(folder)) return claimed;
  // Under the lock a name whose socket nobody listens on is free again; without it such a
  // socket may be one another door has made and not yet listened on, so it is passed over.
  FolderLock lock(folder, kFolderLockMillis);
  for (int instance = 1; instance <= kMaxInstances; ++instance) {
    const std::string label = NodeLabel(node, instance);
    const std::string path = NodeSocketPath(folder, label);
    int fd = ListenUnixSocket(path);
    if (fd < 0 && errno == EADDRINUSE && lock.Held() && Stale(path)) {
      unlink(path.c_str());
      fd = ListenUnixSocket(path);
    }
    if (fd >= 0) return ClaimedSocket{fd, label, path};
    if (errno != EADDRINUSE) return claimed;
  }
  errno = EADDRINUSE;
  return claimed;
}

int ConnectNode(const std::string& folder, std::string_view label) {
  if (!ValidNodeLabel(label)) {
    errno = ENOENT;
    return -1;
  }
  return ConnectUnixSocket(NodeSocketPath(folder, label));
}

std::vector<NodeInfo> LiveNodes(const std::string& folder, int answerMillis) {
  std::vector<Asked> asked;
  for (const std::string& label : LabelsIn(folder)) {
    if (std::optional<Asked> a = Ask(folder, label)) asked.push_back(std::move(*a));
  }
  const int64_t deadline = MonotonicMillis() + answerMillis;
  for (;;) {
    std::vector<pollfd> fds;
    for (const Asked& a : asked) {
      if (a.fd >= 0) fds.push_back({a.fd, POLLIN, 0});
    }
    const int64_t left = deadline - MonotonicMillis();
    if (fds.empty() || left <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (Asked& a : asked) {
      if (a.fd >= 0) TakeAnswer(a);
    }
  }
  std::vector<NodeInfo> nodes;
  for (Asked& a : asked) {
    if (a.fd >= 0) {
      close(a.fd);
      a.info.refusal = "no answer (the door is busy)";
    }
    nodes.push_back(std::move(a.info));
  }
  return nodes;
}
