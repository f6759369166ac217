// The connection the door makes back to a board's port, and TCP keepalive on every TCP socket the
// door uses. A listener on the loopback stands in for the board.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/descriptors.h"
#include "serial/descriptor_line.h"
#include "serial/port_line.h"
#include "tests/support/line_bytes.h"

namespace {

// The board's side: a port on 127.0.0.1 and, once the door has connected, the caller's end.
struct Listener {
  OwnedFd fd;
  uint16_t port = 0;
  Listener() {
    fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd.Get(), 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  void Close() { fd.Reset(); }
  // The next connection, or -1 when none waits within a short time.
  int Accept() const {
    pollfd p{fd.Get(), POLLIN, 0};
    if (poll(&p, 1, 500) != 1) return -1;
    return accept4(fd.Get(), nullptr, nullptr, SOCK_CLOEXEC);
  }
  bool Pending() const {
    pollfd p{fd.Get(), POLLIN, 0};
    return poll(&p, 1, 50) == 1;
  }
};

// A port nobody listens on: bound once and closed again.
uint16_t RefusedPort() {
  Listener gone;
  const uint16_t port = gone.port;
  gone.Close();
  return port;
}

// The door's TCP settings: keepalive, and no delay for small writes.
struct KeepAlive {
  int on = -1, idle = -1, interval = -1, count = -1;
  unsigned userTimeout = 0;
  int noDelay = -1;
  bool operator==(const KeepAlive&) const = default;
};

KeepAlive KeepAliveOf(int fd) {
  KeepAlive k;
  socklen_t len = sizeof(int);
  getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &k.on, &len);
  getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &k.idle, &len);
  getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &k.interval, &len);
  getsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &k.count, &len);
  len = sizeof k.userTimeout;
  getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &k.userTimeout, &len);
  len = sizeof k.noDelay;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &k.noDelay, &len);
  return k;
}

const KeepAlive kDoorsKeepAlive{1,          kKeepIdleSeconds,      kKeepIntervalSeconds,
                                kKeepCount, kUnacknowledgedMillis, 1};

class TcpLineTest : public ::testing::Test {
 protected:
  TcpLineTest() {
    ArmCarrierSignal(true);
    ClearCarrierDrop();
  }
  ~TcpLineTest() override {
    ArmCarrierSignal(false);
    ClearCarrierDrop();
  }
  static void Open(SerialLine& line) {
    int16_t inOut = 0;
    line.OpenPort(1, inOut, false);
  }
};

TEST(ParseTcpAddress, HostAndPortOrAPortAlone) {
  struct Case {
    const char* text;
    const char* defaultHost;
    std::optional<TcpAddress> want;
  } cases[] = {
      {"127.0.0.1:4010", "", TcpAddress{"127.0.0.1", 4010}},
      {"localhost:1", "", TcpAddress{"localhost", 1}},
      {"[::1]:65535", "", TcpAddress{"[::1]", 65535}},
      {"4010", "127.0.0.1", TcpAddress{"127.0.0.1", 4010}},
      {"4010", "", std::nullopt},
      {"::1:4010", "", std::nullopt},
      {"[::1:4010", "", std::nullopt},
      {":4010", "", std::nullopt},
      {"host:", "", std::nullopt},
      {"host:0", "", std::nullopt},
      {"host:65536", "", std::nullopt},
      {"host:40a0", "", std::nullopt},
      {"host:-1", "", std::nullopt},
      {"host:0004010", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTcpAddress(c.text, c.defaultHost), c.want) << c.text;
  }
}

// The connection carries the caller's bytes as they are, outlasts the watch's reopen, and ends
// the session when the board drops it.
TEST_F(TcpLineTest, ConnectsBackAndPassesEveryByteUntilTheBoardDropsIt) {
  Listener board;
  PortLine line({}, {}, "tcp:127.0.0.1:" + std::to_string(board.port));
  Open(line);
  const LineChoice* choice = line.Choice();
  ASSERT_NE(choice, nullptr);
  EXPECT_EQ(choice->kind, LineChoice::Kind::Tcp);
  OwnedFd callerEnd(board.Accept());
  const int caller = callerEnd.Get();
  ASSERT_GE(caller, 0) << "the door connected";
  EXPECT_EQ(KeepAliveOf(line.Current()->PollFd()), kDoorsKeepAlive);

  Put(caller, "\xff\xfb\x01hi");
  EXPECT_EQ(ReadKeys(line, 5), "\xff\xfb\x01hi") << "no telnet taken out";
  line.SendString("\xff");
  line.SendString("!");
  pollfd held{caller, POLLIN, 0};
  EXPECT_EQ(poll(&held, 1, 0), 0) << "the door's line holds what it is given until the flush";
  line.Flush();
  EXPECT_EQ(Take(caller, 2), "\xff!") << "nor put in";

  line.ClosePort();
  Open(line);
  EXPECT_FALSE(board.Pending()) << "the reopen keeps the one connection";
  Put(caller, "y");
  EXPECT_EQ(ReadKeys(line, 1), "y");
  EXPECT_EQ(line.CarrierLost(), 0);

  callerEnd.Reset();
  pollfd p{line.PollFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 500), 1) << "the board's close wakes the door's wait";
  EXPECT_EQ(line.InputWaiting(), 0);
  EXPECT_NE(line.CarrierLost(), 0);
  EXPECT_TRUE(CarrierDropPending());
}

// telnet: is a telnet socket in all but who connected: the door's offers first, commands taken
// out, 255 doubled.
TEST_F(TcpLineTest, TelnetIsHandledOnlyWhenAskedFor) {
  const std::string offers(
      "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x18", 18);
  Listener board;
  auto line = MakeTcpLine("127.0.0.1", board.port, true);
  Open(*line);
  const OwnedFd callerEnd(board.Accept());
  const int caller = callerEnd.Get();
  ASSERT_GE(caller, 0);
  EXPECT_EQ(Take(caller, offers.size()), offers);
  Put(caller, std::string("hi\xff\xff", 4));
  EXPECT_EQ(ReadKeys(*line, 3), "hi\xff");
  line->SendString("\xff");
  EXPECT_EQ(Take(caller, 2), "\xff\xff");
}

TEST_F(TcpLineTest, ARefusedConnectionIsAHangUpAtOnce) {
  testing::internal::CaptureStderr();
  auto line = MakeTcpLine("127.0.0.1", RefusedPort(), false);
  Open(*line);
  EXPECT_NE(line->CarrierLost(), 0);
  EXPECT_EQ(line->InputWaiting(), 0);
  EXPECT_TRUE(CarrierDropPending());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tanglemat: the caller's line tcp:127.0.0.1:"), std::string::npos) << err;
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
}

// A handed-over socket gets the door's keepalive while the door has it, and the board's own
// settings back after; a Unix socket has none to set.
TEST_F(TcpLineTest, AHandedOverSocketIsKeptAliveAndGivenBackAsItWas) {
  Listener board;
  const OwnedFd doorEnd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int door = doorEnd.Get();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(board.port);
  ASSERT_EQ(connect(door, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const OwnedFd caller(board.Accept());
  const KeepAlive before = KeepAliveOf(door);
  ASSERT_NE(before, kDoorsKeepAlive);
  for (bool stdio : {false, true}) {
    SCOPED_TRACE(stdio ? "standard I/O" : "fd:N");
    {
      auto line = stdio ? MakeStdioLine(door, door) : MakeFdLine(door, false);
      Open(*line);
      EXPECT_EQ(KeepAliveOf(door), kDoorsKeepAlive);
    }
    EXPECT_EQ(KeepAliveOf(door), before);
  }
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  const OwnedFd ends[] = {OwnedFd(sv[0]), OwnedFd(sv[1])};
  {
    auto line = MakeFdLine(sv[0], false);
    Open(*line);
    int on = -1;
    socklen_t len = sizeof on;
    getsockopt(sv[0], SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    EXPECT_EQ(on, 0);
  }
}

}  // namespace
