// The real lines over a pty (as a board's terminal or a serial device) and a socketpair (as a
// handed-over telnet socket). Nothing here waits longer than a fraction of a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "serial/descriptor_line.h"
#include "serial/hangup_signals.h"
#include "serial/port_line.h"
#include "tests/support/fakes.h"
#include "tests/support/line_bytes.h"

namespace {

const std::string kOffers(
    "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18", 18);

// The board's side of a pty: the test types into master and reads what the door sent.
struct Pty {
  OwnedFd master, slave;
  Pty() {
    int m = -1, s = -1;
    EXPECT_EQ(openpty(&m, &s, nullptr, nullptr, nullptr), 0);
    master.Reset(m);
    slave.Reset(s);
  }
  void CloseMaster() { master.Reset(); }
  std::string SlavePath() const { return ttyname(slave.Get()); }
};

class LineTest : public ::testing::Test {
 protected:
  LineTest() {
    ArmCarrierSignal(true);
    ClearCarrierDrop();
  }
  ~LineTest() override {
    ArmCarrierSignal(false);
    ClearCarrierDrop();
  }
  static void Open(SerialLine& line) {
    int16_t inOut = 0;
    line.OpenPort(1, inOut, false);
  }
};

TEST_F(LineTest, StdioOnTerminalIsRawWhileOpenAndRestoredAfter) {
  Pty pty;
  termios before{};
  tcgetattr(pty.slave.Get(), &before);
  {
    auto line = MakeStdioLine(pty.slave.Get(), pty.slave.Get());
    Open(*line);
    termios during{};
    tcgetattr(pty.slave.Get(), &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);

    Put(pty.master.Get(), std::string("ab\x7f\r\x03", 5));
    EXPECT_EQ(ReadKeys(*line, 5), std::string("ab\b\r\x03", 5)) << "DEL arrives as backspace";
    EXPECT_EQ(line->InputWaiting(), 0);

    line->SendString("x\n\xDB\r\n");
    EXPECT_EQ(Take(pty.master.Get(), 5), "x\n\xDB\r\n") << "no output translation";

    // The watch's reopen: the board's terminal stays open and usable.
    line->ClosePort();
    Open(*line);
    Put(pty.master.Get(), "k");
    EXPECT_EQ(ReadKeys(*line, 1), "k");
    EXPECT_EQ(line->CarrierLost(), 0);
  }
  termios after{};
  tcgetattr(pty.slave.Get(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(fcntl(pty.slave.Get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(LineTest, PurgeDropsWhatArrivedEarlier) {
  Pty pty;
  auto line = MakeStdioLine(pty.slave.Get(), pty.slave.Get());
  Open(*line);
  Put(pty.master.Get(), "typed ahead");
  poll(nullptr, 0, 20);
  line->PurgeInput();
  EXPECT_EQ(line->InputWaiting(), 0);
  Put(pty.master.Get(), "z");
  EXPECT_EQ(ReadKeys(*line, 1), "z");
}

TEST_F(LineTest, HangUpOnEveryKindOfLineSignalsTheDrop) {
  {
    Pty pty;
    auto line = MakeStdioLine(pty.slave.Get(), pty.slave.Get());
    Open(*line);
    pty.CloseMaster();
    EXPECT_EQ(line->InputWaiting(), 0);
    EXPECT_NE(line->CarrierLost(), 0) << "stdio";
    EXPECT_TRUE(CarrierDropPending());
    ClearCarrierDrop();
    line->SendString("after");
    EXPECT_TRUE(CarrierDropPending()) << "sending on a dead line signals again";
    ClearCarrierDrop();
  }
  {
    Pty pty;
    auto line = MakeTtyLine(pty.SlavePath());
    Open(*line);
    pty.CloseMaster();
    EXPECT_NE(line->CarrierLost(), 0) << "device";
  }
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const OwnedFd door(sv[0]);
    OwnedFd caller(sv[1]);
    auto line = MakeFdLine(sv[0], true);
    Open(*line);
    caller.Reset();
    EXPECT_EQ(line->InputWaiting(), 0);
    EXPECT_NE(line->CarrierLost(), 0) << "socket";
    EXPECT_TRUE(CarrierDropPending());
  }
}

TEST_F(LineTest, DeviceIsRaw8N1WithFlowControlAndKeepsDtrAcrossReopen) {
  Pty pty;
  auto line = MakeTtyLine(pty.SlavePath());
  int16_t answer = 0;
  line->OpenPort(1, answer, true);
  EXPECT_EQ(answer, 0x1954);
  // The line's own descriptor: read its mode through the pty's slave, the same terminal.
  termios t{};
  tcgetattr(pty.slave.Get(), &t);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing must not drop DTR";
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(t.c_iflag & IXON, 0u);
  EXPECT_NE(t.c_iflag & IXOFF, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  Put(pty.master.Get(), "a");
  EXPECT_EQ(ReadKeys(*line, 1), "a");
  line->ClosePort();
  EXPECT_EQ(line->PollFd(), -1);
  Open(*line);
  line->SendString("back");
  EXPECT_EQ(Take(pty.master.Get(), 4), "back");
  EXPECT_EQ(line->CarrierLost(), 0);
}

TEST_F(LineTest, MissingDeviceFailsFossilAndCountsAsNoCarrierOtherwise) {
  auto fossil = MakeTtyLine("/nonexistent/ttyS9");
  int16_t answer = 0x1954;
  fossil->OpenPort(1, answer, true);
  EXPECT_EQ(answer, 0);
  auto direct = MakeTtyLine("/nonexistent/ttyS9");
  Open(*direct);
  EXPECT_NE(direct->CarrierLost(), 0);
}

TEST_F(LineTest, TelnetSocketFiltersInputAndEscapesOutput) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  auto line = MakeFdLine(sv[0], true);
  Open(*line);
  Put(sv[1], std::string("\xff\xfb\x01\xff\xfd\x03hi\r\0\xff\xff", 12));
  EXPECT_EQ(ReadKeys(*line, 4), "hi\r\xff");
  EXPECT_EQ(line->InputWaiting(), 0);
  // The offers made at the opening, and the refusal of the client's WILL ECHO.
  EXPECT_EQ(Take(sv[1], kOffers.size() + 3), kOffers + "\xff\xfe\x01");
  line->SendString("\xff!");
  EXPECT_EQ(Take(sv[1], 3), "\xff\xff!");
  // Reopen keeps the connection: the board owns the socket.
  line->ClosePort();
  Open(*line);
  Put(sv[1], "y");
  EXPECT_EQ(ReadKeys(*line, 1), "y");
}

TEST_F(LineTest, RawSocketWithoutTelnetPassesEveryByte) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  auto line = MakeFdLine(sv[0], false);
  Open(*line);
  Put(sv[1], "\xff\xfb\x01");
  EXPECT_EQ(ReadKeys(*line, 3), "\xff\xfb\x01");
}

TEST_F(LineTest, CallerWhoStopsReadingCountsAsGoneWithinTheLimit) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  auto line = MakeFdLine(sv[0], false);
  line->SetWriteLimit(100);
  Open(*line);
  const auto start = std::chrono::steady_clock::now();
  line->SendString(std::string(4 << 20, 'x'));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_NE(line->CarrierLost(), 0);
  EXPECT_TRUE(CarrierDropPending());
}

TEST(VerifyHandle, OnlyOpenSocketsAndTerminalsAreUsable) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd socketEnds[] = {OwnedFd(sv[0]), OwnedFd(sv[1])};
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const OwnedFd pipeEnds[] = {OwnedFd(pipeFds[0]), OwnedFd(pipeFds[1])};
  Pty pty;
  const OwnedFd fileFd(open("/proc/self/exe", O_RDONLY));
  const int file = fileFd.Get();
  OwnedFd gone(dup(sv[1]));
  const int closed = gone.Get();
  gone.Reset();

  EXPECT_EQ(VerifyHandle(sv[0]), HandleKind::Socket);
  EXPECT_EQ(VerifyHandle(pty.slave.Get()), HandleKind::Terminal);
  EXPECT_EQ(VerifyHandle(pipeFds[0]), HandleKind::Invalid);
  EXPECT_EQ(VerifyHandle(file), HandleKind::Invalid);
  EXPECT_EQ(VerifyHandle(closed), HandleKind::Invalid);
  EXPECT_EQ(VerifyHandle(-1), HandleKind::Invalid);

  using K = LineChoice::Kind;
  const std::string sock = "fd:" + std::to_string(sv[0]);
  const std::string pipeName = "fd:" + std::to_string(pipeFds[0]);
  const std::string ptyName = "fd:" + std::to_string(pty.slave.Get());
  struct Case {
    HandedOverLine handed;
    const char* setting;
    LineChoice want;
  } cases[] = {
      {{2, sv[0]}, nullptr, {K::Descriptor, sv[0], true, ""}},
      // What the sysop names wins over a socket the drop file hands over.
      {{0, sv[0]}, "/dev/ttyS0", {K::Device, -1, false, "/dev/ttyS0"}},
      {{2, sv[0]}, "stdio", {K::Stdio, -1, false, ""}},
      {{2, sv[0]}, ptyName.c_str(), {K::Descriptor, pty.slave.Get(), false, ""}},
      {{2, sv[0]}, "tcp:127.0.0.1:4010", {K::Tcp, -1, false, "127.0.0.1:4010"}},
      {{}, "telnet:bbs.example:23", {K::Tcp, -1, true, "bbs.example:23"}},
      {{}, "tcp:[::1]:4010", {K::Tcp, -1, false, "[::1]:4010"}},
      // A setting that names no line is no line, whatever the drop file hands over.
      {{2, sv[0]}, "tcp:4010", {K::Unusable, -1, false, ""}},
      {{2, sv[0]}, pipeName.c_str(), {K::Unusable, -1, false, ""}},
      {{}, "tcp:127.0.0.1:70000", {K::Unusable, -1, false, ""}},
      {{2, sv[0]}, "", {K::Descriptor, sv[0], true, ""}},
      {{2, pty.slave.Get()}, nullptr, {K::Descriptor, pty.slave.Get(), false, ""}},
      {{2, -1}, nullptr, {K::Stdio, -1, false, ""}},
      {{2, closed}, nullptr, {K::Stdio, -1, false, ""}},
      {{2, file}, "/dev/ttyS0", {K::Device, -1, false, "/dev/ttyS0"}},
      {{}, "stdio", {K::Stdio, -1, false, ""}},
      {{}, sock.c_str(), {K::Descriptor, sv[0], false, ""}},
      {{}, ptyName.c_str(), {K::Descriptor, pty.slave.Get(), false, ""}},
      {{}, pipeName.c_str(), {K::Unusable, -1, false, ""}},
      {{}, "fd:", {K::Unusable, -1, false, ""}},
      {{}, "COM1", {K::Unusable, -1, false, ""}},
      {{}, "bogus:thing", {K::Unusable, -1, false, ""}},
  };
  for (const Case& c : cases) {
    const LineChoice got = ChooseLine(1, c.handed, c.setting);
    EXPECT_TRUE(got == c.want) << "handle " << c.handed.handle << " setting "
                               << (c.setting ? c.setting : "(unset)");
  }
}

TEST_F(LineTest, PortLinePicksTheLineByPortAndWakesOnHangUpSignal) {
  InstallHangupSignals();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  const std::string setting = "fd:" + std::to_string(sv[0]);
  PortLine line({}, [&](const char* name) {
    return std::string(name) == "TANGLEMAT_COM2" ? setting.c_str() : nullptr;
  });
  int16_t answer = 0;
  line.OpenPort(2, answer, true);
  EXPECT_EQ(answer, 0x1954);
  const LineChoice* choice = line.Choice();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->kind, LineChoice::Kind::Descriptor);

  pollfd p{line.PollFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "nothing to read yet";
  Put(sv[1], "k");
  EXPECT_EQ(poll(&p, 1, 200), 1) << "the caller's byte wakes the wait";
  EXPECT_EQ(ReadKeys(line, 1), "k");
  EXPECT_EQ(poll(&p, 1, 0), 0);

  raise(SIGHUP);
  EXPECT_EQ(poll(&p, 1, 200), 1) << "the hang-up signal wakes the wait";
  EXPECT_TRUE(CarrierDropPending());
  EXPECT_NE(line.CarrierLost(), 0);
  ClearHangupSignalled();
}

// The gap that ends a UTF-8 sequence is timed by the clock the line is given (the door's), not
// by the system's: the fake clock alone decides here, and the system's does not move that far.
TEST_F(LineTest, TheUtf8GapIsTimedByTheClockTheLineIsGiven) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  const std::string setting = "fd:" + std::to_string(sv[0]);
  PortLine line({}, [&](const char* name) {
    return std::string(name) == "TANGLEMAT_COM2" ? setting.c_str() : nullptr;
  });
  FakeClock clock;
  line.SetClock(clock);  // before the opening, which makes the line
  line.SetCharset(Charset::Utf8);
  int16_t inOut = 0;
  line.OpenPort(2, inOut, false);
  struct Case {
    int64_t apart;
    const char* keys;
  } cases[] = {
      {Utf8Keys::kGapMillis, "\x82x"},  // the halves of an e-acute, just within the gap
      {Utf8Keys::kGapMillis + 1, "x"},  // just past it: what was held is broken, and dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apart);
    Put(sv[1], "\xC3");
    EXPECT_EQ(line.InputWaiting(), 0) << "the first half is held";
    clock.Advance(c.apart);
    Put(sv[1], "\xA9x");
    EXPECT_EQ(ReadKeys(line, std::string(c.keys).size()), c.keys);
  }
  line.ClosePort();
  RestoreDescriptors();
}

// A port whose setting names no line, or whose device cannot be opened, is an error of its
// first opening, not a caller who hung up; a device gone at a reopen is a hang-up.
TEST_F(LineTest, APortThatCannotBeOpenedIsAnErrorWithItsCause) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  OwnedFd pipeRead(pipeFds[0]), pipeWrite(pipeFds[1]);
  OwnedFd gone(dup(pipeFds[0]));
  const int closed = gone.Get();
  gone.Reset();
  const std::string pipeName = "fd:" + std::to_string(pipeFds[0]);
  const std::string closedName = "fd:" + std::to_string(closed);
  // A file of the tests' own user, root or not.
  char plain[] = "/tmp/tanglemat-line-XXXXXX";
  OwnedFd plainFd(mkstemp(plain));
  ASSERT_GE(plainFd.Get(), 0);
  plainFd.Reset();
  struct Case {
    std::string setting;
    int16_t errorNumber;
    std::string what;
  } cases[] = {
      {"/nonexistent/ttyS9", kFileNotFound,
       "TANGLEMAT_COM1=/nonexistent/ttyS9: No such file or directory"},
      {plain, kDeviceUnavailable, std::string("TANGLEMAT_COM1=") + plain + ": not a terminal"},
      {closedName, kBadFileNumber,
       "TANGLEMAT_COM1=" + closedName + ": no open socket or terminal on that descriptor"},
      {pipeName, kBadFileNumber,
       "TANGLEMAT_COM1=" + pipeName + ": no open socket or terminal on that descriptor"},
      {"bogus:thing", kBadFileName, "TANGLEMAT_COM1=bogus:thing: names no line the door can use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    for (const bool fossil : {false, true}) {
      PortLine line({}, [&](const char*) { return c.setting.c_str(); });
      int16_t answer = 0;
      try {
        line.OpenPort(1, answer, fossil);
        ADD_FAILURE() << "opened";
      } catch (const FileFault& fault) {
        EXPECT_EQ(fault.errorNumber, c.errorNumber);
        EXPECT_EQ(fault.location, kLocationPortOpen);
        EXPECT_EQ(std::string(fault.what()).rfind(c.what, 0), 0u) << fault.what();
      }
      EXPECT_FALSE(line.HangUpSeen()) << "no hang-up: nobody was on the line";
      EXPECT_EQ(line.CarrierLost(), 0);
    }
  }
  pipeRead.Reset();
  pipeWrite.Reset();
  unlink(plain);

  // A device that goes away while the port is closed for a reopen: the caller is gone.
  auto pty = std::make_unique<Pty>();
  const std::string path = pty->SlavePath();
  PortLine line({}, [&](const char*) { return path.c_str(); });
  int16_t answer = 0;
  line.OpenPort(1, answer, false);
  EXPECT_EQ(line.CarrierLost(), 0);
  line.ClosePort();
  pty.reset();
  line.OpenPort(1, answer, false);
  EXPECT_NE(line.CarrierLost(), 0);
}

// True when fd becomes readable within millis.
bool Readable(int fd, int millis) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, millis) == 1;
}

// The hang-up descriptor wakes a wait for a hang-up and for nothing else: not for the caller's
// bytes, which stay unread.
TEST_F(LineTest, HangUpDescriptorShowsAHangUpOnlyAndReadsNothing) {
  for (const char* kind : {"stdio", "device", "socket"}) {
    SCOPED_TRACE(kind);
    Pty pty;
    int sv[2] = {-1, -1};
    OwnedFd door, caller;
    std::unique_ptr<DescriptorLine> line;
    int peer = -1;
    if (std::string(kind) == "socket") {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      door.Reset(sv[0]);
      caller.Reset(sv[1]);
      line = MakeFdLine(sv[0], false);
      peer = sv[1];
    } else {
      line = std::string(kind) == "stdio" ? MakeStdioLine(pty.slave.Get(), pty.slave.Get())
                                          : MakeTtyLine(pty.SlavePath());
      peer = pty.master.Get();
    }
    Open(*line);
    ASSERT_GE(line->HangUpFd(), 0);
    Put(peer, "typed");
    poll(nullptr, 0, 20);
    EXPECT_FALSE(Readable(line->HangUpFd(), 0)) << "bytes waiting are no hang-up";
    EXPECT_FALSE(line->HangUpSeen());
    if (peer == pty.master.Get()) {
      pty.CloseMaster();
    } else {
      caller.Reset();
    }
    EXPECT_TRUE(Readable(line->HangUpFd(), 200));
    EXPECT_TRUE(line->HangUpSeen());
  }
}

// During the watch's reopen the port is closed: a descriptor the board owns is still watched,
// a device the door closed is not, and its opening finds the hang-up instead.
TEST_F(LineTest, HangUpWhileThePortIsClosedForAReopen) {
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const OwnedFd door(sv[0]);
    OwnedFd caller(sv[1]);
    auto line = MakeFdLine(sv[0], true);
    Open(*line);
    line->ClosePort();
    caller.Reset();
    EXPECT_TRUE(Readable(line->HangUpFd(), 200)) << "handed-over socket";
    EXPECT_TRUE(line->HangUpSeen());
    Open(*line);
    EXPECT_NE(line->CarrierLost(), 0);
  }
  {
    Pty pty;
    auto line = MakeStdioLine(pty.slave.Get(), pty.slave.Get());
    Open(*line);
    line->ClosePort();
    pty.CloseMaster();
    EXPECT_TRUE(Readable(line->HangUpFd(), 200)) << "standard I/O";
    EXPECT_TRUE(line->HangUpSeen());
  }
  {
    Pty pty;
    auto line = MakeTtyLine(pty.SlavePath());
    Open(*line);
    line->ClosePort();
    pty.CloseMaster();
    EXPECT_FALSE(Readable(line->HangUpFd(), 20)) << "a closed device cannot be watched";
    Open(*line);
    EXPECT_NE(line->CarrierLost(), 0) << "the reopen's carrier test finds it";
  }
}

TEST_F(LineTest, HangUpSignalMakesTheHangUpDescriptorReadable) {
  InstallHangupSignals();
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  auto line = MakeFdLine(sv[0], false);
  Open(*line);
  EXPECT_FALSE(Readable(line->HangUpFd(), 0));
  raise(SIGHUP);
  EXPECT_TRUE(Readable(line->HangUpFd(), 200));
  EXPECT_TRUE(line->HangUpSeen());
  ClearHangupSignalled();
}

// The line reads in blocks: a flood arrives whole and in order, bytes read before a hang-up are
// all taken first, and PurgeInput still drops no more than its bound.
TEST_F(LineTest, BlockReadsKeepEveryByteAndThePurgeBound) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  OwnedFd door(sv[0]), caller(sv[1]);
  auto line = MakeFdLine(sv[0], false);
  Open(*line);
  std::string flood;
  for (int i = 0; i < 100000; ++i) flood += static_cast<char>('a' + i % 26);
  Put(sv[1], flood);
  std::string got;
  while (line->InputWaiting() != 0) got += static_cast<char>(line->ReadChar());
  EXPECT_EQ(got, flood);

  Put(sv[1], "xyz");
  EXPECT_EQ(line->ReadChar(), 'x');
  caller.Reset();
  EXPECT_EQ(line->CarrierLost(), 0) << "what arrived before the hang-up comes first";
  EXPECT_EQ(line->ReadChar(), 'y');
  EXPECT_EQ(line->ReadChar(), 'z');
  EXPECT_NE(line->CarrierLost(), 0);
  door.Reset();

  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  door.Reset(sv[0]);
  caller.Reset(sv[1]);
  auto purged = MakeFdLine(sv[0], false);
  Open(*purged);
  Put(sv[1], std::string(1 << 16, 'p') + "after the bound");
  purged->PurgeInput();
  EXPECT_EQ(ReadKeys(*purged, 15), "after the bound");
}

TEST_F(LineTest, DeviceWatchesCarrierWhileOpenAndGivesTheBoardsClocalBack) {
  Pty pty;
  termios t{};
  tcgetattr(pty.slave.Get(), &t);
  t.c_cflag |= CLOCAL;
  tcsetattr(pty.slave.Get(), TCSANOW, &t);
  auto line = MakeTtyLine(pty.SlavePath());
  Open(*line);
  tcgetattr(pty.slave.Get(), &t);
  EXPECT_EQ(t.c_cflag & CLOCAL, 0u) << "a carrier drop hangs the device up, which poll sees";
  line->ClosePort();
  tcgetattr(pty.slave.Get(), &t);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);
}

// The caller's end of each kind of line: what the door sends arrives at peer, and the test types
// there. A telnet socket's offers are taken off first.
struct LineUnderTest {
  std::unique_ptr<DescriptorLine> line;
  int peer = -1;
  int sv[2] = {-1, -1};
  OwnedFd door, caller;
  std::unique_ptr<Pty> pty;
  explicit LineUnderTest(const std::string& kind) {
    if (kind == "telnet") {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
      door.Reset(sv[0]);
      caller.Reset(sv[1]);
      line = MakeFdLine(sv[0], true);
      peer = sv[1];
    } else {
      pty = std::make_unique<Pty>();
      line = kind == "stdio" ? MakeStdioLine(pty->slave.Get(), pty->slave.Get())
                             : MakeTtyLine(pty->SlavePath());
      peer = pty->master.Get();
    }
    int16_t inOut = 0;
    line->OpenPort(1, inOut, false);
    if (kind == "telnet") {
      EXPECT_EQ(Take(peer, kOffers.size()), kOffers);
    }
  }
  // The line lets go of its descriptor before the ends close.
  ~LineUnderTest() { line.reset(); }
};

// The translation is the line's, the same whatever carries the bytes.
TEST_F(LineTest, EveryKindOfLineTranslatesTheSameWay) {
  const std::string screen = "\x1b[1;1H\xC9\xCD\xBB\xB0\xB1\xB2 Jos\x82\r\n";
  const std::string utf8 = "\x1b[1;1H\u2554\u2550\u2557\u2591\u2592\u2593 Jos\u00E9\r\n";
  for (const char* kind : {"stdio", "device", "telnet"}) {
    SCOPED_TRACE(kind);
    LineUnderTest t(kind);
    t.line->SendString(screen);
    EXPECT_EQ(Take(t.peer, screen.size()), screen) << "a CP437 caller gets the door's bytes";
    Put(t.peer, "Caf\xC3\xA9\x82\r");
    EXPECT_EQ(ReadKeys(*t.line, 6), "Caf\x82\x82\r") << "UTF-8 decoded from any caller";

    t.line->SetCharset(Charset::Utf8);
    t.line->SendString(screen);
    EXPECT_EQ(Take(t.peer, utf8.size()), utf8);
    Put(t.peer, "Caf\xC3\xA9\x82\xE2\x82\xAC\r");
    EXPECT_EQ(ReadKeys(*t.line, 6), "Caf\x82\x1a\r")
        << "a lone byte is broken from a UTF-8 caller; a euro sign is refused";
  }
}

TEST_F(LineTest, TelnetClientsTerminalTypeIsAskedAndHinted) {
  LineUnderTest t("telnet");
  EXPECT_EQ(t.line->CharsetHint(), std::nullopt);
  Put(t.peer, "\xff\xfb\x18");  // WILL TERMINAL-TYPE
  EXPECT_EQ(ReadKeys(*t.line, 1), "");
  EXPECT_EQ(Take(t.peer, 6), std::string("\xff\xfa\x18\x01\xff\xf0", 6));
  Put(t.peer, std::string("\xff\xfa\x18\x00SyncTERM\xff\xf0k", 15));
  EXPECT_EQ(ReadKeys(*t.line, 1), "k");
  EXPECT_EQ(t.line->CharsetHint(), Charset::Cp437);
  // The watch's reopen offers nothing again.
  t.line->ClosePort();
  Open(*t.line);
  t.line->SendString("x");
  EXPECT_EQ(Take(t.peer, 1), "x");
}

// Telnet only on a telnet socket: an IAC on any other line would reach the caller's screen.
TEST_F(LineTest, NoNegotiationOffALineThatIsNotTelnet) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd door(sv[0]), caller(sv[1]);
  auto raw = MakeFdLine(sv[0], false);
  Open(*raw);
  Pty pty;
  auto stdio = MakeStdioLine(pty.slave.Get(), pty.slave.Get());
  Open(*stdio);
  raw->SendString("a");
  stdio->SendString("b");
  EXPECT_EQ(Take(sv[1], 1), "a");
  EXPECT_EQ(Take(pty.master.Get(), 1), "b");
  Put(sv[1], std::string("\xff\xfa\x18\x00SyncTERM\xff\xf0", 14));
  ReadKeys(*raw, 14);
  EXPECT_EQ(raw->CharsetHint(), std::nullopt);
}

}  // namespace
