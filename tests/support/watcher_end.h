#pragma once
// The sysop's end of a node socket in a test: one end of a socket pair whose other end the
// door's NodeMonitor serves. Read without waiting; what the door sends is taken apart here.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/node_protocol.h"
#include "platform/descriptors.h"
#include "platform/local_console.h"

class WatcherEnd {
 public:
  WatcherEnd() {
    int ends[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    fd.Reset(ends[0]);
    doorEnd.Reset(ends[1]);
    fcntl(fd.Get(), F_SETFL, O_NONBLOCK);
  }
  // The same over a connection made otherwise (a real node socket), which it then owns.
  explicit WatcherEnd(int connected) : fd(connected) { fcntl(fd.Get(), F_SETFL, O_NONBLOCK); }
  WatcherEnd(const WatcherEnd&) = delete;
  WatcherEnd& operator=(const WatcherEnd&) = delete;

  // The end the door serves: handed over once (the door closes it).
  int TakeDoorEnd() { return doorEnd.Release(); }
  void Send(const std::string& bytes) const {
    // MSG_NOSIGNAL: the door may have closed its end already (a refusal).
    if (send(fd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(bytes.size())) {
      closed = true;
    }
  }
  void Attach() const { Send(Greeting(node_protocol::MessageType::Attach)); }
  void Query() const { Send(Greeting(node_protocol::MessageType::Query)); }
  void Key(int code) const { Send(node_protocol::EncodeKey(code)); }
  void Keys(const std::string& text) const {
    for (char c : text) Key(static_cast<unsigned char>(c));
  }
  void ShellEnded() const { Send(node_protocol::Encode(node_protocol::MessageType::ShellEnded)); }
  void Leave() { fd.Reset(); }

  // Takes what the door has sent: screens and changes drawn on screen, the rest kept in order.
  void Pump() {
    char buffer[8192];
    for (;;) {
      const ssize_t got = read(fd.Get(), buffer, sizeof buffer);
      if (got == 0) closed = true;
      if (got <= 0) break;
      bytesRead += static_cast<size_t>(got);
      reader.Feed(std::string_view(buffer, static_cast<size_t>(got)));
    }
    while (std::optional<node_protocol::Message> m = reader.Next()) {
      using node_protocol::MessageType;
      if (m->type == MessageType::Screen) {
        ++screens;
        if (!node_protocol::ApplyScreen(m->payload, screen)) ++malformed;
      } else if (m->type == MessageType::Changes) {
        ++changes;
        if (!node_protocol::ApplyChanges(m->payload, screen)) ++malformed;
      } else if (m->type == MessageType::Beep) {
        beeps += static_cast<uint8_t>(m->payload[0]);
      } else {
        others.push_back(*m);
      }
    }
  }
  bool Readable() const {
    pollfd p{fd.Get(), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }
  // The other messages of a type, in order.
  std::vector<std::string> Payloads(node_protocol::MessageType type) const {
    std::vector<std::string> out;
    for (const node_protocol::Message& m : others) {
      if (m.type == type) out.push_back(m.payload);
    }
    return out;
  }

  OwnedFd fd;
  OwnedFd doorEnd;
  mutable bool closed = false;
  LocalConsole screen;
  node_protocol::MessageReader reader;
  std::vector<node_protocol::Message> others;
  int screens = 0, changes = 0, malformed = 0;
  unsigned beeps = 0;
  size_t bytesRead = 0;

 private:
  static std::string Greeting(node_protocol::MessageType type) {
    return node_protocol::Encode(type, std::string(1, static_cast<char>(node_protocol::kVersion)));
  }
};

// Every cell and the cursor of a screen, for comparing two.
inline std::string Picture(const LocalConsole& screen) {
  std::string out = std::to_string(screen.CursorRow()) + "," + std::to_string(screen.CursorCol()) +
                    (screen.CursorVisible() ? "+" : "-") + "\n";
  for (int r = 1; r <= LocalConsole::kRows; ++r) {
    for (int c = 1; c <= LocalConsole::kCols; ++c) {
      const Cell cell = screen.At(r, c);
      out += static_cast<char>(cell.ch);
      out += static_cast<char>('A' + (cell.attr & 0x0F));
      out += static_cast<char>('a' + (cell.attr >> 4));
    }
    out += '\n';
  }
  return out;
}
