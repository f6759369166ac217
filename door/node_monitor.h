#pragma once
// The door's side of its node socket: the sysop's console for anyone who attaches with
// `tanglemat --watch` (the watchers), and the node's description for `tanglemat --nodes`.
// Nothing here has a timer or a thread: the door's waits watch PollFd and call Service, and
// FlushScreens calls Present. Who may connect is told by the socket's peer credentials.
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/node_protocol.h"
#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/local_console.h"
#include "platform/unix_socket.h"

// Only the user the door runs as, and root, may connect.
bool MayAttach(int64_t peerUid, int64_t doorUid);

class NodeMonitor {
 public:
  // A watcher that has not taken this much of what was sent is behind: it gets no more changes,
  // and the whole screen once it has taken the rest.
  static constexpr size_t kBehindBytes = 16 * 1024;
  // A watcher behind for this long, or a connection that says nothing for this long, is cut
  // off when the door next serves the socket; its waits end by NextCutOff for that.
  static constexpr int64_t kCutOffMillis = 5000;
  static constexpr size_t kMaxConnections = 8;
  static constexpr size_t kMaxKeys = 64;

  // console is the one the door draws; it is read, never changed.
  NodeMonitor(Clock& clock, const LocalConsole& console, int64_t doorUid = geteuid());
  ~NodeMonitor();
  NodeMonitor(const NodeMonitor&) = delete;
  NodeMonitor& operator=(const NodeMonitor&) = delete;

  // Listens on the node's socket in folder; false with errno when it cannot (the door then
  // plays on without one), and Failure says why in words.
  bool Open(const std::string& folder, int node);
  const std::string& Failure() const { return failure_; }
  const std::string& Label() const { return label_; }
  const std::string& Path() const { return path_; }
  // Serves a connection (one accepted at the socket; one end of a socket pair in tests) whose
  // process runs as peerUid; one that may not connect is told why and closed.
  void Admit(int fd, int64_t peerUid);

  // Readable when something waits: a connection, a message, room for what a watcher has not
  // taken yet. Never readable for long without a cause, so a wait on it does not spin.
  int PollFd() const { return poll_.Fd(); }
  // Accepts, reads and sends what can be without blocking; cuts off what stays behind.
  void Service();
  // Sends each watcher what changed on the console since the last call.
  void Present();
  // The clock's time at which Service will next cut a connection off; -1 when none is due to
  // be. Nothing else wakes a wait for a connection that says nothing or takes nothing.
  int64_t NextCutOff() const;

  // The next key a watcher typed, 0 when none; watcher gets the one who typed it.
  int ReadKey(int& watcher);
  // Asks the watcher to run the shell on its terminal; ShellOver once it says the shell has
  // ended, or is gone.
  void AskForShell(int watcher);
  bool ShellOver(int watcher) const;

  // Tells the watchers the door has ended, closes every connection and removes the socket
  // (unless the name now holds another door's). Also done by the destructor.
  void End(std::string_view why = {});

  size_t Watchers() const;
  size_t Connections() const { return connections_.size(); }

 private:
  enum class State { Greeting, Watching, Closing };
  struct Connection {
    OwnedFd fd;
    int id = 0;
    State state = State::Greeting;
    node_protocol::MessageReader in;
    std::string out;             // sent as the socket takes it
    bool wantsScreen = false;    // the whole screen goes next, once out is empty
    bool pollingOutput = false;  // the poll set waits for room on it
    bool shellEnded = false;
    int64_t since = 0;         // connected at
    int64_t behindSince = -1;  // out has waited since; -1 when all was taken
  };

  void Read(Connection& c);
  void Take(Connection& c, const node_protocol::Message& m);
  void Flush(Connection& c);
  void Close(Connection& c);
  void Refuse(Connection& c, std::string_view why);
  void CutOff();
  void Sweep();
  void CatchUpShadow();
  Connection* Find(int id);
  const Connection* Find(int id) const;
  std::string Describe() const;

  Clock& clock_;
  const LocalConsole& console_;
  int64_t doorUid_;
  PollSet poll_;
  OwnedFd listen_;
  std::string label_, path_, failure_;
  FileIdentity identity_;
  std::vector<Connection> connections_;
  int nextId_ = 1;
  std::deque<std::pair<int, int>> keys_;  // key code, watcher
  // What the watchers have been sent (those not behind): the console as of shadowStamp_.
  LocalConsole shadow_;
  uint64_t shadowStamp_ = 0;
  unsigned beepsSent_ = 0;
  unsigned redrawsSeen_ = 0;
};
