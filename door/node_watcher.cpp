#include "door/node_watcher.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "door/node_protocol.h"
#include "door/node_sockets.h"
#include "platform/descriptors.h"
#include "platform/key_codes.h"
#include "platform/local_console.h"
#include "platform/unix_socket.h"

namespace {

using node_protocol::Encode;
using node_protocol::Message;
using node_protocol::MessageType;

// Long enough to be no timer at all: the watcher wakes for the door or for a key.
constexpr int64_t kWaitMillis = 3600000;
// How long the door's last words stay on the last row when no key is pressed.
constexpr int64_t kEndShownMillis = 3000;
// Keys the door has not taken yet; beyond this it is not reading them, and more are dropped.
constexpr size_t kMaxUnsentKeys = 4096;

class Watcher {
 public:
  Watcher(int fd, const std::string& label, ConsoleRenderer& renderer, Keyboard& keyboard,
          Shell& shell, Clock& clock)
      : fd_(fd),
        label_(label),
        renderer_(renderer),
        keyboard_(keyboard),
        shell_(shell),
        clock_(clock) {}

  WatchOutcome Run() {
    Send(Encode(MessageType::Attach, std::string(1, static_cast<char>(node_protocol::kVersion))));
    for (;;) {
      renderer_.Present(screen_);
      const std::array<int, 2> fds{fd_, keyboard_.PollFd()};
      clock_.WaitReadable(fds, kWaitMillis);
      if (std::optional<WatchOutcome> end = FromDoor()) return *end;
      if (std::optional<WatchOutcome> end = FromKeyboard()) return *end;
      Send({});
    }
  }

 private:
  std::optional<WatchOutcome> FromDoor() {
    char buffer[8192];
    for (;;) {
      const ssize_t got = ReceiveSome(fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EAGAIN) return std::nullopt;
      if (got <= 0) return WatchOutcome{0, "The connection to node " + label_ + " has closed."};
      reader_.Feed(std::string_view(buffer, static_cast<size_t>(got)));
      while (std::optional<Message> m = reader_.Next()) {
        if (std::optional<WatchOutcome> end = Take(*m)) return end;
      }
      if (reader_.Broken()) return Unreadable();
    }
  }

  std::optional<WatchOutcome> Take(const Message& m) {
    switch (m.type) {
      case MessageType::Screen:
        if (!node_protocol::ApplyScreen(m.payload, screen_)) return Unreadable();
        // A whole screen is drawn from scratch: the door's display came back on, or this
        // watcher had fallen behind.
        screen_.RequestRedraw();
        return std::nullopt;
      case MessageType::Changes:
        if (!node_protocol::ApplyChanges(m.payload, screen_)) return Unreadable();
        return std::nullopt;
      case MessageType::Beep:
        for (int n = m.payload.empty() ? 1 : static_cast<uint8_t>(m.payload[0]); n > 0; --n) {
          screen_.Beep();
        }
        return std::nullopt;
      case MessageType::RunShell:
        // A shell on this terminal is the sysop's own doing, never the other end's alone: one
        // F5 typed here lets one request through. The door is answered either way, so it
        // never waits for a shell that does not run.
        if (shellsAsked_ > 0) {
          --shellsAsked_;
          renderer_.Present(screen_);
          shell_.Run();
        }
        Send(Encode(MessageType::ShellEnded));
        return std::nullopt;
      case MessageType::End:
        ShowEnd(m.payload);
        return WatchOutcome{0, m.payload};
      case MessageType::Refused:
        return WatchOutcome{1, "tanglemat: " + m.payload};
      default:
        return std::nullopt;
    }
  }

  std::optional<WatchOutcome> FromKeyboard() {
    if (keyboard_.HungUp()) return WatchOutcome{0, ""};
    for (int key = keyboard_.ReadKey(); key != 0; key = keyboard_.ReadKey()) {
      if (key == kDetachKey) {
        return WatchOutcome{0, "Detached from node " + label_ + "; the caller plays on."};
      }
      if (unsent_.size() >= kMaxUnsentKeys) continue;
      unsent_ += node_protocol::EncodeKey(key);
      if (key == kKeyF5) ++shellsAsked_;
    }
    return std::nullopt;
  }

  WatchOutcome Unreadable() const {
    return {1, "tanglemat: node " + label_ + " sent what this tanglemat cannot read"};
  }

  // The door's last words on the last row, until a key or a few seconds.
  void ShowEnd(const std::string& text) {
    std::string row = " " + text;
    row.resize(LocalConsole::kCols, ' ');
    screen_.PutText(LocalConsole::kRows, 1, row, 0x70);
    screen_.ShowCursor(false);
    renderer_.Present(screen_);
    const std::array<int, 1> fds{keyboard_.PollFd()};
    clock_.WaitReadable(fds, kEndShownMillis);
    keyboard_.ReadKey();
  }

  // Sends what is waiting; a door that does not read keeps the rest for later.
  void Send(const std::string& message) {
    unsent_ += message;
    const ssize_t sent = SendSome(fd_, unsent_);
    if (sent > 0) unsent_.erase(0, static_cast<size_t>(sent));
  }

  int fd_;
  const std::string& label_;
  ConsoleRenderer& renderer_;
  Keyboard& keyboard_;
  Shell& shell_;
  Clock& clock_;
  LocalConsole screen_;
  node_protocol::MessageReader reader_;
  std::string unsent_;
  int shellsAsked_ = 0;  // F5s typed here that no shell has answered yet
};

}  // namespace

WatchOutcome RunWatcher(int fd, const std::string& label, ConsoleRenderer& renderer,
                        Keyboard& keyboard, Shell& shell, Clock& clock) {
  return Watcher(fd, label, renderer, keyboard, shell, clock).Run();
}

WatchOutcome WatchNode(const std::string& folder, const std::string& label) {
  if (!ValidNodeLabel(label)) {
    return {2, "tanglemat: --watch takes a node as --nodes lists it, such as 1 or 1-2"};
  }
  if (const std::string fault = PrivateFolderFault(folder); !fault.empty()) {
    return {1, "tanglemat: " + fault + "; no node is watched there"};
  }
  std::string path;
  int64_t peerUid = -1;
  const OwnedFd fd(ConnectNode(folder, label, &path, &peerUid));
  if (!fd.Valid()) {
    const int err = errno;
    if (err == ENOENT) {
      const std::vector<std::string> hosts = HostsOfLabel(folder, label);
      if (!hosts.empty()) {
        return {1, "tanglemat: node " + label + " runs on " + hosts.front() + "; watch it there"};
      }
      return {1, "tanglemat: no door is running on node " + label};
    }
    if (err == ECONNREFUSED) {
      return {1, "tanglemat: the door on node " + label + " has gone (" + path + " is stale)"};
    }
    if (err == EPERM) {
      return {1, "tanglemat: " + path + " is served by uid " + std::to_string(peerUid) +
                     ", not by this user or root; not watched"};
    }
    return {1, "tanglemat: " + path + ": " + std::strerror(err)};
  }
  WatchOutcome outcome;
  {
    SysopTerminal terminal = OpenSysopTerminal("");
    if (!terminal.renderer) {
      outcome = {1, "tanglemat: --watch needs a terminal (" + terminal.failure + ")"};
    } else {
      SystemClock clock;
      outcome = RunWatcher(fd.Get(), label, *terminal.renderer, *terminal.keyboard, *terminal.shell,
                           clock);
    }
  }  // the terminal is given back here, before the outcome is said on it
  return outcome;
}
