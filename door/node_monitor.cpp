/*
 * Serves a node's console to watchers over a Unix socket and queues the keys they send back. Open
 * claims the socket; after that Service accepts, reads and flushes, while Present encodes what
 * changed on the console since the shadow copy and gives the same bytes to the watchers that are
 * up to date. A connection goes from greeting to watching or closing. Closing only invalidates its
 * descriptor: the entry stays in the list until Sweep, so loops and references over the list hold
 * until then. End says goodbye and gives up the socket.
 */
#include "door/node_monitor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "door/node_sockets.h"
#include "door/session.h"
#include "platform/cp437.h"

namespace {

using node_protocol::Encode;
using node_protocol::Message;
using node_protocol::MessageType;

// Read from one connection in one service at most: a watcher cannot keep the door busy.
constexpr size_t kReadPerService = 16 * 1024;

}  // namespace

bool MayAttach(int64_t peerUid, int64_t doorUid) {
  return SameUserOrRoot(peerUid, doorUid);
}

NodeMonitor::NodeMonitor(Clock& clock, const LocalConsole& console, int64_t doorUid)
    : clock_(clock), console_(console), doorUid_(doorUid), poll_() {}

NodeMonitor::~NodeMonitor() {
  End();
}

bool NodeMonitor::Open(const std::string& folder, int node) {
  if (listen_.Valid()) return true;
  ClaimedSocket claimed = ClaimNodeSocket(folder, node);
  failure_ = claimed.failure;
  if (claimed.fd < 0) return false;
  OwnedFd listening(claimed.fd);
  if (!poll_.Add(claimed.fd, PollSet::kReadable)) {
    // Reset and unlink may change errno, so the poll set's error is kept for the caller. The
    // socket file goes too, or the name would stay behind with nobody listening.
    const int err = errno;
    listening.Reset();
    unlink(claimed.path.c_str());
    errno = err;
    return false;
  }
  listen_ = std::move(listening);
  label_ = claimed.label;
  path_ = claimed.path;
  // Remembered so that End can tell this socket file from a later one of the same name.
  identity_ = IdentityOf(path_);
  return true;
}

void NodeMonitor::Admit(int fd, int64_t peerUid) {
  Connection c;
  c.fd.Reset(fd);
  c.id = nextId_++;
  c.since = clock_.LocalMillis();
  poll_.Add(fd, PollSet::kReadable);
  // The connection joins the list before it is judged, so a refusal goes out through the same
  // buffer and Flush as other messages. The watcher limit therefore counts the newcomer, and the
  // test is "more than".
  connections_.push_back(std::move(c));
  Connection& added = connections_.back();
  if (!MayAttach(peerUid, doorUid_)) {
    Refuse(added, "only the user the door runs as (uid " + std::to_string(doorUid_) +
                      ") and root may attach to node " + label_);
  } else if (connections_.size() > kMaxConnections) {
    Refuse(added, "node " + label_ + " has as many watchers as it takes");
  }
  Sweep();
}

void NodeMonitor::Service() {
  if (listen_.Valid()) {
    for (int fd = AcceptUnixSocket(listen_.Get()); fd >= 0; fd = AcceptUnixSocket(listen_.Get())) {
      Admit(fd, PeerUid(fd));
    }
  }
  // Input is read from all connections before output is flushed, so replies to it leave in the
  // same service. Sweep comes last because the loops hold references into the list.
  for (Connection& c : connections_) {
    if (c.fd.Valid()) Read(c);
  }
  for (Connection& c : connections_) {
    if (c.fd.Valid()) Flush(c);
  }
  CutOff();
  Sweep();
}

void NodeMonitor::Present() {
  if (Watchers() == 0) return;
  std::string update;
  if (console_.Stamp() != shadowStamp_) {
    const std::string changes = node_protocol::EncodeChanges(console_, shadowStamp_, shadow_);
    shadowStamp_ = console_.Stamp();
    if (!changes.empty()) update = Encode(MessageType::Changes, changes);
  }
  const bool redraw = console_.RedrawRequests() != redrawsSeen_;
  redrawsSeen_ = console_.RedrawRequests();
  // A count lower than the one sent means the counter began again. Without this, 3 - 10 in
  // unsigned arithmetic would be a huge number and send 255 beeps.
  if (console_.Beeps() < beepsSent_) beepsSent_ = console_.Beeps();
  if (const unsigned beeps = console_.Beeps() - beepsSent_; beeps > 0) {
    // The count travels in one byte: 300 new beeps go out as 255, and the rest are dropped because
    // all 300 are marked as sent.
    update += Encode(MessageType::Beep, std::string(1, static_cast<char>(std::min(beeps, 255u))));
    beepsSent_ = console_.Beeps();
  }
  for (Connection& c : connections_) {
    if (!c.fd.Valid() || c.state != State::Watching) continue;
    // A watcher too far behind gets no more changes; once its buffer drains, Flush sends one whole
    // screen instead. This keeps a slow reader's buffer from growing with every update.
    if (redraw || c.out.size() > kBehindBytes) c.wantsScreen = true;
    // One that gets the whole screen next has no use for the changes before it.
    if (!c.wantsScreen) c.out += update;
    Flush(c);
  }
  CutOff();
  Sweep();
}

int NodeMonitor::ReadKey(int& watcher) {
  // 0 means no key, and watcher is then left as it was.
  if (keys_.empty()) return 0;
  const auto [key, from] = keys_.front();
  keys_.pop_front();
  watcher = from;
  return key;
}

void NodeMonitor::AskForShell(int watcher) {
  Connection* c = Find(watcher);
  if (c == nullptr) return;
  // Cleared before the request, or the end of an earlier shell would make ShellOver true at once.
  c->shellEnded = false;
  c->out += Encode(MessageType::RunShell);
  Flush(*c);
  Sweep();
}

bool NodeMonitor::ShellOver(int watcher) const {
  const Connection* c = Find(watcher);
  // A watcher that has gone counts as finished, so waiting for its shell cannot last for ever.
  return c == nullptr || c->shellEnded;
}

void NodeMonitor::End(std::string_view why) {
  // Each watcher gets one attempt at the farewell, with no waiting. A second call, such as the
  // destructor's after an explicit End, finds no connections and no listening socket and does
  // nothing.
  const std::string said =
      why.empty() ? "The session on node " + label_ + " has ended." : std::string(why);
  for (Connection& c : connections_) {
    if (!c.fd.Valid()) continue;
    // What the watcher has not taken by now is lost anyway: the door is ending.
    if (c.state == State::Watching) {
      c.out += Encode(MessageType::End, said);
      SendSome(c.fd.Get(), c.out);
    }
    Close(c);
  }
  connections_.clear();
  keys_.clear();
  if (listen_.Valid()) {
    poll_.Remove(listen_.Get());
    listen_.Reset();
    // A name that another door has taken meanwhile (ours was removed by hand) is left alone.
    if (IdentityOf(path_) == identity_) unlink(path_.c_str());
  }
}

size_t NodeMonitor::Watchers() const {
  return static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(), [](auto& c) {
    return c.fd.Valid() && c.state == State::Watching;
  }));
}

void NodeMonitor::Read(Connection& c) {
  char buffer[4096];
  for (size_t total = 0; total < kReadPerService;) {
    const ssize_t got = ReceiveSome(c.fd.Get(), buffer, sizeof buffer);
    // EAGAIN means nothing more for now; 0 is the other end closing, and other errors close the
    // connection too.
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      Close(c);
      return;
    }
    total += static_cast<size_t>(got);
    c.in.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    while (std::optional<Message> m = c.in.Next()) Take(c, *m);
    if (c.in.Broken()) {
      Close(c);
      return;
    }
  }
}

void NodeMonitor::Take(Connection& c, const Message& m) {
  const bool knownVersion =
      m.payload.size() == 1 && static_cast<uint8_t>(m.payload[0]) == node_protocol::kVersion;
  switch (c.state) {
    case State::Greeting:
      // Other messages are ignored and leave the connection greeting, so its time until CutOff
      // keeps running.
      if (m.type != MessageType::Query && m.type != MessageType::Attach) return;
      if (!knownVersion) {
        Refuse(c, "the door on node " + label_ + " speaks another version of tanglemat");
      } else if (m.type == MessageType::Query) {
        c.out += Encode(MessageType::Info, Describe());
        c.state = State::Closing;
      } else {
        // The first watcher's screen is the console as it is now; a later one starts from what
        // the others have, and the next Present brings them all up to date together.
        if (Watchers() == 0) CatchUpShadow();
        // Set only after Watchers() was asked, or this connection would count itself and the
        // shadow would not be caught up for a first watcher.
        c.state = State::Watching;
        c.wantsScreen = true;
      }
      return;
    case State::Watching:
      if (m.type == MessageType::Key) {
        const std::optional<int> key = node_protocol::DecodeKey(m.payload);
        // Key 0 is dropped because ReadKey uses it for "none". When the queue is full the new key
        // is lost, not an older one.
        if (key && *key != 0 && keys_.size() < kMaxKeys) keys_.emplace_back(*key, c.id);
      } else if (m.type == MessageType::ShellEnded) {
        c.shellEnded = true;
      }
      return;
    case State::Closing:
      return;
  }
}

void NodeMonitor::Flush(Connection& c) {
  for (;;) {
    // The screen is encoded only when the buffer is empty, so it cannot land inside a half-sent
    // message, and it shows the shadow as it is at that moment.
    if (c.out.empty() && c.wantsScreen && c.state == State::Watching) {
      c.out = Encode(MessageType::Screen, node_protocol::EncodeScreen(shadow_));
      c.wantsScreen = false;
    }
    if (c.out.empty()) break;
    const ssize_t sent = SendSome(c.fd.Get(), c.out);
    if (sent < 0) {
      Close(c);
      return;
    }
    c.out.erase(0, static_cast<size_t>(sent));
    // Nothing taken means the socket is full; the rest waits for a later Flush.
    if (sent == 0) break;
  }
  if (c.out.empty()) {
    // -1 means nothing is waiting. The time is set at the first leftover and kept through partial
    // sends, so only an emptied buffer restarts the cut-off. A closing connection ends here, once
    // its last message is out.
    c.behindSince = -1;
    if (c.state == State::Closing) {
      Close(c);
      return;
    }
  } else if (c.behindSince < 0) {
    c.behindSince = clock_.LocalMillis();
  }
  // Room on the socket matters only while something waits for it; otherwise a writable socket
  // would keep the poll set readable.
  const bool wantRoom = !c.out.empty();
  if (wantRoom != c.pollingOutput) {
    poll_.Change(c.fd.Get(), PollSet::kReadable | (wantRoom ? PollSet::kWritable : 0u));
    c.pollingOutput = wantRoom;
  }
}

void NodeMonitor::Close(Connection& c) {
  if (!c.fd.Valid()) return;
  // A Unix socket closed with bytes unread resets the other end, which may then lose what it
  // was told last (a refusal, the door's end): what it sent is read away first.
  char unread[4096];
  for (size_t total = 0; total < kReadPerService;) {
    const ssize_t got = ReceiveSome(c.fd.Get(), unread, sizeof unread);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  // Leaves the poll set while the descriptor is still open, since its number may be reused once
  // closed.
  poll_.Remove(c.fd.Get());
  c.fd.Reset();
}

void NodeMonitor::Refuse(Connection& c, std::string_view why) {
  // Replacing the buffer loses nothing, as refusals come only before anything was queued. Flush
  // may close the connection at once, so callers do no more with it.
  c.out = Encode(MessageType::Refused, why);
  c.state = State::Closing;
  Flush(c);
}

void NodeMonitor::CutOff() {
  const int64_t now = clock_.LocalMillis();
  for (Connection& c : connections_) {
    if (!c.fd.Valid()) continue;
    // A clock set back must not keep a stopped watcher for ever.
    if (c.behindSince > now) c.behindSince = now;
    if (c.since > now) c.since = now;
    const bool silent = c.state == State::Greeting && now - c.since > kCutOffMillis;
    const bool behind = c.behindSince >= 0 && now - c.behindSince > kCutOffMillis;
    if (silent || behind) Close(c);
  }
}

int64_t NodeMonitor::NextCutOff() const {
  int64_t next = -1;
  auto consider = [&next](int64_t from) {
    // A start of 1000 is due at 1001 + kCutOffMillis, the first millisecond at which CutOff acts;
    // waking earlier would find nothing to close. The result is -1 when no connection is on a
    // deadline.
    const int64_t due = from + kCutOffMillis + 1;  // CutOff's test is "more than"
    if (next < 0 || due < next) next = due;
  };
  for (const Connection& c : connections_) {
    if (!c.fd.Valid()) continue;
    if (c.state == State::Greeting) consider(c.since);
    if (c.behindSince >= 0) consider(c.behindSince);
  }
  return next;
}

void NodeMonitor::Sweep() {
  std::erase_if(connections_, [](const Connection& c) { return !c.fd.Valid(); });
}

void NodeMonitor::CatchUpShadow() {
  // Present does nothing while nobody watches, so the copy and the counters may be old. Taking
  // them together keeps earlier beeps and redraws from being replayed to the first watcher.
  shadow_ = console_;
  shadowStamp_ = console_.Stamp();
  beepsSent_ = console_.Beeps();
  redrawsSeen_ = console_.RedrawRequests();
}

NodeMonitor::Connection* NodeMonitor::Find(int id) {
  for (Connection& c : connections_) {
    // A closed connection that is not yet swept counts as gone. The pointer holds only until the
    // list next changes.
    if (c.id == id && c.fd.Valid()) return &c;
  }
  return nullptr;
}

const NodeMonitor::Connection* NodeMonitor::Find(int id) const {
  for (const Connection& c : connections_) {
    if (c.id == id && c.fd.Valid()) return &c;
  }
  return nullptr;
}

std::string NodeMonitor::Describe() const {
  node_protocol::NodeDescription d;
  d.label = label_;
  // Read from the session's globals when asked, so a query gets the values of that moment.
  d.name = callerInfo.userName;
  d.minutesLeft = callerInfo.minutesLeft;
  d.loginTime = callerInfo.loginTime;
  d.activity = doorSession.node.activity;
  d.charset = callerInfo.charset == Charset::Utf8 ? "utf8" : "cp437";
  return node_protocol::EncodeDescription(d);
}
