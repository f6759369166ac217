#include "door/node_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/input.h"
#include "door/node_sockets.h"
#include "door/services.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "tests/support/activity_log.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"
#include "tests/support/watcher_end.h"

namespace {

using node_protocol::MessageType;

constexpr int64_t kDoorUid = 1000;

// The caller's bytes without the ANSI sequences between them: the text he was shown.
std::string WithoutSequences(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\x1b') {
      out += bytes[i];
      continue;
    }
    while (i + 1 < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i + 1]))) ++i;
    ++i;  // the final letter
  }
  return out;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd >= 0 && poll(&p, 1, 0) > 0;
}

// A caller on the fake line, the door's console, and the node monitor installed as main does.
class NodeMonitorTest : public DoorTest {
 protected:
  NodeMonitorTest() {
    GiveCallerTime(clock);
    RemoteCaller(true, true);
    Services().monitor = &monitor;
    // What a watcher sends wakes the door's wait, as the real poll would.
    clock.inputReady = [this] {
      return keyboard.Ready() || line.Ready() || Readable(monitor.PollFd());
    };
  }
  // A watcher of the door's own user, attached and given its first screen.
  void Attach(WatcherEnd& w) {
    monitor.Admit(w.TakeDoorEnd(), kDoorUid);
    w.Attach();
    ServeWatchers();
    w.Pump();
  }
  void LineInput() {
    ReadInput({.timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
  }

  NodeMonitor monitor{clock, console, kDoorUid};
};

TEST_F(NodeMonitorTest, AWatcherGetsTheWholeScreenThenOnlyWhatChanges) {
  Show("Before anyone watched", {.fg = 14, .row = 3, .col = 1});
  WatcherEnd first;
  Attach(first);
  EXPECT_EQ(first.screens, 1);
  EXPECT_EQ(Picture(first.screen), Picture(console));

  Show("A move", {.fg = 12, .row = 10, .col = 5});
  console.Beep();
  FlushScreens();
  first.Pump();
  EXPECT_EQ(first.screens, 1) << "no second whole screen";
  EXPECT_EQ(first.changes, 1);
  EXPECT_EQ(first.beeps, 1u);
  EXPECT_EQ(Picture(first.screen), Picture(console));
  const size_t afterMove = first.bytesRead;

  // Nothing changed: nothing is sent.
  FlushScreens();
  EXPECT_FALSE(first.Readable());

  // A second watcher starts from the same screen, and both follow from there.
  WatcherEnd second;
  Attach(second);
  Show("Both see this", {.fg = 11, .row = 12, .col = 1});
  FlushScreens();
  first.Pump();
  second.Pump();
  EXPECT_EQ(second.screens, 1);
  EXPECT_EQ(Picture(second.screen), Picture(console));
  EXPECT_EQ(Picture(first.screen), Picture(console));
  // One changed row costs its span, not the screen.
  EXPECT_LT(first.bytesRead - afterMove, 100u);
  EXPECT_EQ(first.malformed + second.malformed, 0);
  EXPECT_EQ(monitor.Watchers(), 2u);
}

TEST_F(NodeMonitorTest, TheDisplayTurnedBackOnSendsTheWholeScreenAgain) {
  WatcherEnd w;
  Attach(w);
  keyboard.Press(kKeyF9);
  keyboard.Press(kKeyF9);
  keyboard.Type("x\r");
  LineInput();
  FlushScreens();
  w.Pump();
  EXPECT_EQ(w.screens, 2);
  EXPECT_EQ(Picture(w.screen), Picture(console));
}

TEST_F(NodeMonitorTest, AQuestionIsAnsweredWithTheSessionAndTheConnectionClosed) {
  callerInfo.userName = "JOHN DOE";
  callerInfo.minutesLeft = 42;
  callerInfo.loginTime = "09:05";
  doorSession.node.activity = "main menu";
  callerInfo.charset = Charset::Utf8;
  WatcherEnd w;
  monitor.Admit(w.TakeDoorEnd(), kDoorUid);
  w.Query();
  ServeWatchers();
  w.Pump();
  ASSERT_EQ(w.Payloads(MessageType::Info).size(), 1u);
  const node_protocol::NodeDescription d =
      node_protocol::DecodeDescription(w.Payloads(MessageType::Info)[0]);
  EXPECT_EQ(d.name, "JOHN DOE");
  EXPECT_EQ(d.minutesLeft, 42);
  EXPECT_EQ(d.loginTime, "09:05");
  EXPECT_EQ(d.activity, "main menu");
  EXPECT_EQ(d.charset, "utf8");
  EXPECT_TRUE(w.closed);
  EXPECT_EQ(w.screens, 0) << "a question gets no screen";
  EXPECT_EQ(monitor.Connections(), 0u);
}

TEST_F(NodeMonitorTest, OnlyTheDoorsUserAndRootMayConnect) {
  EXPECT_TRUE(MayAttach(1000, 1000));
  EXPECT_TRUE(MayAttach(0, 1000));
  EXPECT_FALSE(MayAttach(65534, 1000));
  EXPECT_FALSE(MayAttach(-1, 1000)) << "credentials that cannot be told";
  EXPECT_TRUE(MayAttach(0, 0));

  WatcherEnd stranger;
  monitor.Admit(stranger.TakeDoorEnd(), 65534);
  stranger.Attach();
  stranger.Key(kKeyF8);
  ServeWatchers();
  stranger.Pump();
  ASSERT_EQ(stranger.Payloads(MessageType::Refused).size(), 1u);
  EXPECT_NE(stranger.Payloads(MessageType::Refused)[0].find("uid 1000"), std::string::npos);
  EXPECT_TRUE(stranger.closed);
  EXPECT_EQ(stranger.screens, 0);
  int from = 0;
  EXPECT_EQ(monitor.ReadKey(from), 0) << "its key never reached the door";

  WatcherEnd root;
  monitor.Admit(root.TakeDoorEnd(), 0);
  root.Attach();
  ServeWatchers();
  root.Pump();
  EXPECT_EQ(root.screens, 1);
}

TEST_F(NodeMonitorTest, AnotherVersionOrANoiseIsNotServed) {
  WatcherEnd older;
  monitor.Admit(older.TakeDoorEnd(), kDoorUid);
  older.Send(node_protocol::Encode(MessageType::Attach, "\x07"));
  WatcherEnd noisy;
  monitor.Admit(noisy.TakeDoorEnd(), kDoorUid);
  noisy.Send(std::string("A\xFF\xFF", 3));
  WatcherEnd silent;
  monitor.Admit(silent.TakeDoorEnd(), kDoorUid);
  ServeWatchers();
  older.Pump();
  noisy.Pump();
  EXPECT_EQ(older.Payloads(MessageType::Refused).size(), 1u);
  EXPECT_TRUE(older.closed);
  EXPECT_TRUE(noisy.closed);
  EXPECT_EQ(monitor.Connections(), 1u);
  // A connection that never says what it wants is let go after a while.
  clock.Advance(NodeMonitor::kCutOffMillis + 1);
  ServeWatchers();
  silent.Pump();
  EXPECT_TRUE(silent.closed);
  EXPECT_EQ(monitor.Connections(), 0u);
}

TEST_F(NodeMonitorTest, WatcherKeysAreSysopKeysWhereTheDoorsKeyboardIsNot) {
  // The door's own terminal may be the caller's: its keys are only typed.
  Services().sysopKeyboard = false;
  WatcherEnd w;
  Attach(w);
  keyboard.Press(kKeyUp);
  keyboard.Type("b\r");
  LineInput();
  EXPECT_EQ(doorSession.timing.sysopTimeAdjust, 0);
  EXPECT_EQ(doorSession.input.lastInput, "b");

  w.Key(kKeyUp);
  w.Key(kKeyRight);
  w.Keys("a\r");
  const int32_t level = callerInfo.securityLevel;
  LineInput();
  EXPECT_EQ(doorSession.timing.sysopTimeAdjust, -5);
  EXPECT_EQ(callerInfo.securityLevel, level + 1);
  EXPECT_EQ(doorSession.input.lastInput, "a");
  EXPECT_NE(WithoutSequences(Sent()).find('a'), std::string::npos) << "echoed to the caller";
}

TEST_F(NodeMonitorTest, AChatOpenedByAWatcherReachesTheCaller) {
  Services().sysopKeyboard = false;
  ActivityLog log(keyboard);
  Services().keyboard = &log;
  doorSession.node.activity = "main menu";
  WatcherEnd w;
  Attach(w);
  w.Key(kKeyF10);
  w.Keys("hello caller\r");
  w.Key(kKeyEscape);
  w.Keys("\r");  // the continue prompt after the chat
  line.TypeAfter(60000, "x\r");
  LineInput();

  const std::string sent = WithoutSequences(Sent());
  EXPECT_NE(sent.find("Sysop CHAT active at"), std::string::npos);
  EXPECT_NE(sent.find("hello caller"), std::string::npos);
  EXPECT_NE(sent.find("Sysop CHAT ended at"), std::string::npos);
  EXPECT_EQ(doorSession.input.lastInput, "x");
  EXPECT_EQ(log.seen, (std::vector<std::string>{"main menu", "chat", "main menu"}));
  FlushScreens();
  w.Pump();
  EXPECT_EQ(Picture(w.screen), Picture(console));
}

// F5 from a watcher: the door does what it does around a shell, and waits for the watcher.
TEST_F(NodeMonitorTest, F5FromAWatcherRunsTheShellThereAndTheDoorWaitsForIt) {
  enum class Ending { ShellEnded, WatcherLeft, CallerHungUp };
  for (Ending ending : {Ending::ShellEnded, Ending::WatcherLeft, Ending::CallerHungUp}) {
    SCOPED_TRACE(static_cast<int>(ending));
    line.line = MemoryLine{};
    RemoteCaller(true, true);
    // Nothing written back: the hang-up's ending stays short.
    doorSession.dropFile.kind = DropFileKind::GtuserBbs;
    ArmCarrierSignal(true);
    WatcherEnd w;
    Attach(w);
    Services().sysopKeyboard = false;
    w.Key(kKeyF5);
    bool asked = false;
    int64_t askedAt = 0;
    clock.duringFixedWait = [&] {
      w.Pump();
      if (asked || w.Payloads(MessageType::RunShell).empty()) return;
      asked = true;
      askedAt = clock.LocalMillis();
      EXPECT_NE(line.line.Sent().find("Sysop has exited to DOS"), std::string::npos);
      EXPECT_EQ(Row(1), "") << "the console is cleared for the shell";
      switch (ending) {
        case Ending::ShellEnded:
          w.ShellEnded();
          break;
        case Ending::WatcherLeft:
          w.Leave();
          break;
        case Ending::CallerHungUp:
          line.HangUpAt(clock.LocalMillis() + 700);
          return;
      }
      line.TypeAfter(5000, "\rz\r");  // the continue prompt after the shell, then the answer
    };
    if (ending == Ending::CallerHungUp) {
      EXPECT_EQ(ExpectExit([this] { LineInput(); }), 0);
      EXPECT_EQ(clock.LocalMillis() - askedAt, 700) << "the hang-up ended the wait where it came";
    } else {
      LineInput();
      EXPECT_NE(Sent().find("I'm back. Thanks for waiting!"), std::string::npos);
      EXPECT_EQ(doorSession.input.lastInput, "z");
    }
    EXPECT_TRUE(asked);
    EXPECT_EQ(shell.runs, 0) << "no shell on the door's own terminal";
    EXPECT_EQ(renderer.suspends, 0);
    EXPECT_LE(clock.fixedWaits, 4) << "the door slept while the shell ran";
    clock.duringFixedWait = nullptr;
    clock.fixedWaits = 0;
    ClearCarrierDrop();
    ArmCarrierSignal(false);
  }
}

// Every row of the door's area written anew, in colours that change with n.
void BusyScreen(int n) {
  for (int r = 1; r <= 23; ++r) {
    Show(std::string(79, static_cast<char>('A' + (n + r) % 26)),
         {.fg = static_cast<int16_t>(1 + n % 15), .row = static_cast<int16_t>(r), .col = 1});
  }
  FlushScreens();
}

TEST_F(NodeMonitorTest, ASlowWatcherNeverHoldsTheDoorAndCatchesUpWithTheWholeScreen) {
  WatcherEnd slow, quick;
  // Small socket buffers, so what the door cannot hand over is its own to hold or drop.
  const int small = 4096;
  setsockopt(slow.doorEnd.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(slow.fd.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  Attach(slow);
  Attach(quick);
  // Three hundred busy screens (over 1 MB of changes) while the slow one reads nothing.
  for (int n = 0; n < 300; ++n) {
    BusyScreen(n);
    quick.Pump();
  }
  EXPECT_EQ(Picture(quick.screen), Picture(console));
  EXPECT_EQ(quick.screens, 1) << "a watcher that keeps up gets only the changes";

  slow.Pump();
  EXPECT_LT(slow.bytesRead, 64u * 1024) << "what it could not take was dropped, not queued";
  // Taking what there was, it gets the whole screen as it is now.
  for (int round = 0; round < 20 && Picture(slow.screen) != Picture(console); ++round) {
    ServeWatchers();
    slow.Pump();
  }
  EXPECT_EQ(slow.malformed, 0);
  EXPECT_GE(slow.screens, 2);
  EXPECT_EQ(Picture(slow.screen), Picture(console));
  EXPECT_FALSE(slow.closed);
  EXPECT_LT(slow.bytesRead, 128u * 1024);

  // One that stays behind is cut off; the others stay.
  for (int n = 0; n < 10; ++n) {
    BusyScreen(n);
    quick.Pump();
    clock.Advance(1000);
  }
  slow.Pump();
  EXPECT_TRUE(slow.closed);
  EXPECT_FALSE(quick.closed);
  EXPECT_EQ(monitor.Watchers(), 1u);
}

TEST_F(NodeMonitorTest, EveryWaitWatchesTheSocketAndServesItWithoutReadingTheLine) {
  struct Wait {
    const char* name;
    std::function<void()> run;
    bool readsLine;
  };
  const Wait waits[] = {
      {"input",
       [this] {
         keyboard.PressAfter(1000, '\r');
         LineInput();
       },
       true},
      {"pause", [] { PauseSeconds(1); }, false},
      {"pause or key", [] { PauseOrLocalKey(1); }, false},
  };
  for (const Wait& wait : waits) {
    SCOPED_TRACE(wait.name);
    WatcherEnd asking;
    monitor.Admit(asking.TakeDoorEnd(), kDoorUid);
    asking.Query();
    if (!wait.readsLine) line.Type("typed ahead");
    clock.lastFds.clear();
    const int64_t ticks = clock.ticksAdvanced;
    wait.run();
    EXPECT_NE(std::find(clock.lastFds.begin(), clock.lastFds.end(), monitor.PollFd()),
              clock.lastFds.end());
    asking.Pump();
    EXPECT_EQ(asking.Payloads(MessageType::Info).size(), 1u) << "answered within the wait";
    EXPECT_GT(clock.ticksAdvanced, ticks + 10) << "the question did not end the wait";
    if (!wait.readsLine) {
      EXPECT_TRUE(line.line.HasInput()) << "the caller's bytes stay";
    }
    line.line.PurgeInput();
  }
  // A watcher's key ends the wait a local key ends.
  WatcherEnd w;
  Attach(w);
  w.Key('k');
  // The fake fixed wait stops only at a scheduled wake; the real one wakes for the socket.
  const int64_t before = clock.LocalMillis();
  clock.AddWake(before + 100);
  PauseOrLocalKey(4);
  EXPECT_EQ(clock.LocalMillis() - before, 100);
}

// A connection that says nothing is let go when its 5 s are up, while the door sits idle in
// any of its waits: the cut-off ends a wait as well as the wait's own end does.
TEST_F(NodeMonitorTest, ASilentConnectionIsCutOffWhileTheDoorWaits) {
  const struct {
    const char* name;
    std::function<void()> run;
  } waits[] = {
      {"input",
       [this] {
         keyboard.PressAfter(20000, '\r');
         LineInput();
       }},
      {"pause", [] { PauseSeconds(20); }},
      {"pause or key", [] { PauseOrLocalKey(20); }},
      {"the watchers' wait",
       [this] {
         const int64_t end = clock.LocalMillis() + 20000;
         clock.AddWake(end);
         WaitForWatchers([&] { return clock.LocalMillis() >= end; });
       }},
  };
  const auto ready = clock.inputReady;
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.name);
    WatcherEnd silent;
    monitor.Admit(silent.TakeDoorEnd(), kDoorUid);
    const int64_t came = clock.LocalMillis();
    int64_t goneAt = -1;
    auto note = [&] {
      if (goneAt < 0 && monitor.Connections() == 0) goneAt = clock.LocalMillis();
    };
    clock.inputReady = [&] {
      note();
      return ready();
    };
    clock.duringFixedWait = note;
    wait.run();
    clock.inputReady = ready;
    clock.duringFixedWait = nullptr;
    silent.Pump();
    EXPECT_TRUE(silent.closed);
    EXPECT_EQ(goneAt - came, NodeMonitor::kCutOffMillis + 1);
    EXPECT_GE(clock.LocalMillis() - came, 19000) << "the wait itself went on";
  }
}

TEST_F(NodeMonitorTest, TheEndTellsTheWatchersAndRemovesTheSocket) {
  // A real connection is of the user the test runs as, whoever that is.
  NodeMonitor own(clock, console, static_cast<int64_t>(geteuid()));
  Services().monitor = &own;
  ASSERT_TRUE(own.Open("nodes", 7));
  EXPECT_EQ(own.Label(), "7");
  struct stat st {};
  ASSERT_EQ(stat(NodeSocketPath("nodes", "7").c_str(), &st), 0);
  const int fd = ConnectNode("nodes", "7");
  ASSERT_GE(fd, 0);
  WatcherEnd w(fd);
  w.Attach();
  ServeWatchers();
  w.Pump();
  EXPECT_EQ(w.screens, 1) << "the real socket is served as the pair is";

  own.End();
  Services().monitor = &monitor;
  w.Pump();
  ASSERT_EQ(w.Payloads(MessageType::End).size(), 1u);
  EXPECT_EQ(w.Payloads(MessageType::End)[0], "The session on node 7 has ended.");
  EXPECT_TRUE(w.closed);
  EXPECT_NE(stat(NodeSocketPath("nodes", "7").c_str(), &st), 0) << "the socket is gone";
  Services().monitor = &monitor;

  // A name another door holds by now is not removed.
  NodeMonitor other(clock, console, kDoorUid);
  ASSERT_TRUE(other.Open("nodes", 8));
  ASSERT_EQ(unlink(NodeSocketPath("nodes", "8").c_str()), 0);
  NodeMonitor taker(clock, console, kDoorUid);
  ASSERT_TRUE(taker.Open("nodes", 8));
  other.End();
  EXPECT_EQ(stat(NodeSocketPath("nodes", "8").c_str(), &st), 0) << "the taker's socket stays";
}

}  // namespace
