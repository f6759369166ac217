#include "door/node_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door/node_protocol.h"
#include "platform/descriptors.h"
#include "platform/key_codes.h"
#include "tests/support/fakes.h"
#include "tests/support/watcher_end.h"

namespace {

using node_protocol::Encode;
using node_protocol::MessageType;

// Keeps the screen as it was last drawn.
class KeepingRenderer final : public ConsoleRenderer {
 public:
  void Present(LocalConsole& console) override {
    last = console;
    ++presents;
    if (console.RedrawRequests() != redrawsSeen) {
      redrawsSeen = console.RedrawRequests();
      ++repaints;
    }
    console.MarkDrawn();
  }
  void Suspend() override {}
  void Resume(LocalConsole& console) override { console.MarkDrawn(); }
  LocalConsole last;
  int presents = 0, repaints = 0;
  unsigned redrawsSeen = 0;
};

// The watcher under test on one end of a socket pair; the test plays the door on the other.
class NodeWatcherTest : public ::testing::Test {
 protected:
  NodeWatcherTest() {
    watcherFd.Reset(door.TakeDoorEnd());
    clock.inputReady = [this] {
      pollfd p{watcherFd.Get(), POLLIN, 0};
      return keyboard.Ready() || poll(&p, 1, 0) > 0;
    };
  }
  WatchOutcome Run() { return RunWatcher(watcherFd.Get(), "1", renderer, keyboard, shell, clock); }
  // What the watcher sent: its keys in order, after the greeting.
  std::vector<int> KeysSent() {
    door.Pump();
    std::vector<int> keys;
    for (const std::string& p : door.Payloads(MessageType::Key)) {
      keys.push_back(*node_protocol::DecodeKey(p));
    }
    return keys;
  }

  FakeClock clock;
  FakeKeyboard keyboard{clock};
  FakeShell shell;
  KeepingRenderer renderer;
  WatcherEnd door;  // the test's end plays the door; the other end is the watcher's
  OwnedFd watcherFd;
};

TEST_F(NodeWatcherTest, DrawsTheDoorsScreenAndSendsItsKeysUntilCtrlRightBracket) {
  LocalConsole console;
  console.Write("\x1b[5;10f\x1b[1;33;44mTanglemat\x1b[24;1fstatus");
  LocalConsole sent = console;
  door.Send(Encode(MessageType::Screen, node_protocol::EncodeScreen(sent)));
  const uint64_t seen = console.Stamp();
  console.Write("\x1b[7;1fa move");
  door.Send(Encode(MessageType::Changes, node_protocol::EncodeChanges(console, seen, sent)));
  keyboard.PressAfter(1000, 'a');
  keyboard.PressAfter(1000, kKeyUp);
  keyboard.PressAfter(1000, kKeyF10);
  keyboard.PressAfter(2000, kDetachKey);
  keyboard.PressAfter(2000, 'z');

  const WatchOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.message, "Detached from node 1; the caller plays on.");
  EXPECT_EQ(Picture(renderer.last), Picture(console));
  EXPECT_EQ(renderer.repaints, 1) << "the whole screen is drawn from scratch once";
  EXPECT_EQ(KeysSent(), (std::vector<int>{'a', kKeyUp, kKeyF10})) << "nothing after Ctrl-]";
  ASSERT_FALSE(door.others.empty());
  EXPECT_EQ(door.others[0].type, MessageType::Attach);
  EXPECT_EQ(door.others[0].payload, std::string(1, static_cast<char>(node_protocol::kVersion)));
  EXPECT_EQ(shell.runs, 0);
}

TEST_F(NodeWatcherTest, TheDoorsEndIsSaidOnTheLastRow) {
  LocalConsole console;
  console.Write("\x1b[3;1fplaying");
  door.Send(Encode(MessageType::Screen, node_protocol::EncodeScreen(console)));
  door.Send(Encode(MessageType::Beep, "\x02"));
  door.Send(Encode(MessageType::End, "The session on node 1 has ended."));
  const int64_t start = clock.LocalMillis();
  const WatchOutcome outcome = Run();
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.message, "The session on node 1 has ended.");
  EXPECT_EQ(renderer.last.RowText(25).substr(0, 34), " The session on node 1 has ended. ");
  EXPECT_EQ(renderer.last.RowText(3).substr(0, 7), "playing");
  EXPECT_EQ(renderer.last.Beeps(), 2u);
  EXPECT_EQ(clock.LocalMillis() - start, 3000) << "shown a few seconds when no key comes";
}

// The door asks for the shell after the sysop's F5; the shell runs here once per F5 typed
// here, and the door is told when it has ended.
TEST_F(NodeWatcherTest, TheShellRunsForTheSysopsF5AndTheDoorIsToldWhenItEnds) {
  keyboard.PressAfter(1000, kKeyF5);
  bool toldBefore = false;
  shell.during = [&] {
    door.Pump();
    toldBefore = !door.Payloads(MessageType::ShellEnded).empty();
    door.Send(Encode(MessageType::RunShell));  // a second request, with no F5 behind it
    door.Send(Encode(MessageType::End, "over"));
  };
  // The door answers the F5 with its request, as RunSysopShell does.
  clock.inputReady = [this, ready = clock.inputReady, asked = false]() mutable {
    if (!asked && !KeysSent().empty()) {
      asked = true;
      door.Send(Encode(MessageType::RunShell));
    }
    return ready();
  };
  keyboard.PressAfter(10000, 'k');  // ends the end's showing
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(shell.runs, 1);
  EXPECT_FALSE(toldBefore);
  door.Pump();
  EXPECT_EQ(door.Payloads(MessageType::ShellEnded).size(), 2u) << "both requests are answered";
}

// A server that asks for the shell on its own (one impersonating a door) gets its answer and
// no shell: nothing but the sysop's own F5 here opens one on this terminal.
TEST_F(NodeWatcherTest, NoShellRunsOnTheOtherEndsWordAlone) {
  door.Send(Encode(MessageType::RunShell));
  door.Send(Encode(MessageType::RunShell));
  keyboard.PressAfter(1000, 'x');
  keyboard.PressAfter(1000, kDetachKey);
  EXPECT_EQ(Run().exitCode, 0);
  EXPECT_EQ(shell.runs, 0);
  door.Pump();
  EXPECT_EQ(door.Payloads(MessageType::ShellEnded).size(), 2u);
}

TEST_F(NodeWatcherTest, ARefusalAClosedConnectionOrNoiseEndTheWatcher) {
  struct Case {
    std::string fromDoor;
    bool close;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {Encode(MessageType::Refused, "only uid 1000 and root may attach"), false, 1,
       "tanglemat: only uid 1000 and root may attach"},
      {"", true, 0, "The connection to node 1 has closed."},
      {std::string("F\xFF\xFF", 3), false, 1,
       "tanglemat: node 1 sent what this tanglemat cannot read"},
      {Encode(MessageType::Screen, "short"), false, 1,
       "tanglemat: node 1 sent what this tanglemat cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    const OwnedFd watcherEnd(ends[0]);
    OwnedFd doorEnd(ends[1]);
    ASSERT_EQ(write(doorEnd.Get(), c.fromDoor.data(), c.fromDoor.size()),
              static_cast<ssize_t>(c.fromDoor.size()));
    if (c.close) doorEnd.Reset();
    const WatchOutcome outcome =
        RunWatcher(watcherEnd.Get(), "1", renderer, keyboard, shell, clock);
    EXPECT_EQ(outcome.exitCode, c.code);
    EXPECT_EQ(outcome.message, c.message);
  }
}

}  // namespace
