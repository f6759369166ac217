#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/descriptors.h"
#include "serial/descriptor_line.h"
#include "serial/hangup_signals.h"

namespace {

constexpr int kConnectLimitMillis = 10000;

// One address tried: the connected socket, or -1 with errno saying why. A hang-up signal ends
// the wait for the answer.
int ConnectTo(const addrinfo& address, int64_t deadline) {
  OwnedFd fd(socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol));
  if (!fd.Valid()) return -1;
  if (connect(fd.Get(), address.ai_addr, address.ai_addrlen) == 0) return fd.Release();
  while (errno == EINPROGRESS || errno == EINTR) {
    pollfd p[2] = {{fd.Get(), POLLOUT, 0}, {HangupWakeFd(), POLLIN, 0}};
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0) {
      errno = ETIMEDOUT;
      break;
    }
    const int r = poll(p, HangupWakeFd() >= 0 ? 2 : 1, static_cast<int>(left));
    if (HangupSignalled()) {
      errno = ECONNABORTED;
      break;
    }
    if (r < 0) continue;
    if (r == 0 || p[0].revents == 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0) return fd.Release();
    errno = err;
    break;
  }
  return -1;  // the descriptor is closed with errno kept
}

// The connection is made when the port first opens and kept until the door ends: the watch's
// reopen must not hang the caller up, and the board takes the door's closing it as the end.
class TcpLine final : public DescriptorLine {
 public:
  TcpLine(std::string host, uint16_t port, bool telnet) : host_(std::move(host)), port_(port) {
    socket_ = true;
    telnet_ = telnet;
  }
  std::string Describe() const override {
    return std::string(telnet_ ? "telnet:" : "tcp:") + host_ + ":" + std::to_string(port_);
  }

 protected:
  bool Attach() override {
    if (!fd_.Valid() && !tried_) {
      tried_ = true;
      fd_.Reset(Connect());
      if (fd_.Valid()) SetKeepAlive(fd_.Get());
    }
    inFd_ = outFd_ = fd_.Get();
    return fd_.Valid();
  }

 private:
  int Connect() const {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port_);
    const std::string host = host_.size() > 1 && host_.front() == '[' && host_.back() == ']'
                                 ? host_.substr(1, host_.size() - 2)
                                 : host_;
    if (const int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); r != 0) {
      std::fprintf(stderr, "tanglemat: the caller's line %s: %s\n", Describe().c_str(),
                   gai_strerror(r));
      return -1;
    }
    const int64_t deadline = MonotonicMillis() + kConnectLimitMillis;
    int fd = -1;
    int err = 0;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
      fd = ConnectTo(*a, deadline);
      if (fd < 0) err = errno;
    }
    freeaddrinfo(found);
    if (fd < 0) {
      std::fprintf(stderr, "tanglemat: the caller's line %s: %s\n", Describe().c_str(),
                   std::strerror(err));
    }
    return fd;
  }

  std::string host_;
  uint16_t port_;
  OwnedFd fd_;
  bool tried_ = false;
};

}  // namespace

std::unique_ptr<DescriptorLine> MakeTcpLine(const std::string& host, uint16_t port, bool telnet) {
  return std::make_unique<TcpLine>(host, port, telnet);
}
