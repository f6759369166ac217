#include "serial/descriptor_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "serial/hangup_signals.h"

namespace {

struct SavedDescriptor {
  int fd;
  int flags;
  bool hasTermios;
  termios mode;
};

std::vector<SavedDescriptor>& Saved() {
  static std::vector<SavedDescriptor> saved;
  return saved;
}

// A handed-over socket's keepalive settings as the board had them.
struct SavedKeepAlive {
  int fd;
  int on, idle, interval, count;
  unsigned userTimeout;
  int noDelay;
};

std::vector<SavedKeepAlive>& SavedKeepAlives() {
  static std::vector<SavedKeepAlive> saved;
  return saved;
}

void RestoreAtExit() {
  static const bool registered = std::atexit(RestoreDescriptors) == 0;
  (void)registered;
}

bool IsTcpSocket(int fd) {
  int domain = 0, protocol = 0;
  socklen_t len = sizeof domain;
  if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0) return false;
  len = sizeof protocol;
  if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0) return false;
  return (domain == AF_INET || domain == AF_INET6) && protocol == IPPROTO_TCP;
}

template <typename T>
T SocketOption(int fd, int level, int name) {
  T value{};
  socklen_t len = sizeof value;
  getsockopt(fd, level, name, &value, &len);
  return value;
}

template <typename T>
void SetSocketOption(int fd, int level, int name, T value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

void ApplyKeepAlive(int fd, int on, int idle, int interval, int count, unsigned userTimeout,
                    int noDelay) {
  SetSocketOption(fd, IPPROTO_TCP, TCP_NODELAY, noDelay);
  SetSocketOption(fd, SOL_SOCKET, SO_KEEPALIVE, on);
  SetSocketOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, idle);
  SetSocketOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, interval);
  SetSocketOption(fd, IPPROTO_TCP, TCP_KEEPCNT, count);
  SetSocketOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, userTimeout);
}

bool IsHangUpErrno(int e) {
  return e != EAGAIN && e != EWOULDBLOCK && e != EINTR;
}

constexpr size_t kPurgeLimit = 1 << 16;  // a flooding caller cannot keep PurgeInput busy forever
constexpr size_t kReadBlock = 4096;
// A long output between two waits still goes out in blocks of about this size.
constexpr size_t kPendingLimit = 32768;

}  // namespace

void MakeRawUntilRestored(int fd, bool raw) {
  auto& saved = Saved();
  for (const auto& s : saved) {
    if (s.fd == fd) return;
  }
  SavedDescriptor s{fd, fcntl(fd, F_GETFL), false, {}};
  if (s.flags < 0) return;
  s.hasTermios = raw && tcgetattr(fd, &s.mode) == 0;
  RestoreAtExit();
  saved.push_back(s);
  fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
  if (s.hasTermios) {
    termios t = s.mode;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
}

void SetKeepAlive(int fd) {
  if (!IsTcpSocket(fd)) return;
  ApplyKeepAlive(fd, 1, kKeepIdleSeconds, kKeepIntervalSeconds, kKeepCount,
                 static_cast<unsigned>(kUnacknowledgedMillis), 1);
}

void KeepAliveUntilRestored(int fd) {
  if (!IsTcpSocket(fd)) return;
  auto& saved = SavedKeepAlives();
  for (const auto& s : saved) {
    if (s.fd == fd) return;
  }
  saved.push_back({fd, SocketOption<int>(fd, SOL_SOCKET, SO_KEEPALIVE),
                   SocketOption<int>(fd, IPPROTO_TCP, TCP_KEEPIDLE),
                   SocketOption<int>(fd, IPPROTO_TCP, TCP_KEEPINTVL),
                   SocketOption<int>(fd, IPPROTO_TCP, TCP_KEEPCNT),
                   SocketOption<unsigned>(fd, IPPROTO_TCP, TCP_USER_TIMEOUT),
                   SocketOption<int>(fd, IPPROTO_TCP, TCP_NODELAY)});
  RestoreAtExit();
  SetKeepAlive(fd);
}

void RestoreDescriptors() {
  for (const SavedKeepAlive& k : SavedKeepAlives()) {
    ApplyKeepAlive(k.fd, k.on, k.idle, k.interval, k.count, k.userTimeout, k.noDelay);
  }
  SavedKeepAlives().clear();
  auto& saved = Saved();
  // Newest first: a second descriptor of the same terminal saved the state the first one set.
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->hasTermios) tcsetattr(it->fd, TCSADRAIN, &it->mode);
    fcntl(it->fd, F_SETFL, it->flags);
  }
  saved.clear();
}

HandleKind VerifyHandle(int fd) {
  if (fd < 0) return HandleKind::Invalid;
  struct stat st {};
  if (fstat(fd, &st) != 0) return HandleKind::Invalid;
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t len = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM) {
      return HandleKind::Socket;
    }
    return HandleKind::Invalid;
  }
  return isatty(fd) ? HandleKind::Terminal : HandleKind::Invalid;
}

DescriptorLine::~DescriptorLine() = default;

void DescriptorLine::OpenPort(int16_t, int16_t& inOut, bool useFossil) {
  open_ = Attach();
  if (!open_ && !useFossil) {
    // No device: the door's next carrier check ends the session instead of waiting on nothing.
    open_ = true;
    MarkHungUp();
  }
  if (useFossil) inOut = open_ ? 0x1954 : 0;
  WatchForHangUp();
  if (telnet_ && open_ && !hungUp_) {
    // Once per connection (a reopen offers nothing again): a client left in line mode by a
    // board that did not negotiate would echo locally and send a line at a time.
    filter_.Start();
    SendTelnetReplies();
  }
}

void DescriptorLine::SendTelnetReplies() {
  const std::string replies = filter_.TakeReplies();
  if (replies.empty()) return;
  // Behind what the door has already given, and at once: the client waits for the answer.
  pending_ += replies;
  Flush();
}

std::optional<Charset> DescriptorLine::CharsetHint() {
  if (!telnet_) return std::nullopt;
  return CharsetOfTerminalType(filter_.TerminalType());
}

void DescriptorLine::ClosePort() {
  if (!open_) return;
  Flush();
  Detach();
  open_ = false;
}

void DescriptorLine::WatchForHangUp() {
  if (!hangUpSet_ || !hangUpSet_->Valid()) hangUpSet_ = std::make_unique<PollSet>();
  if (!hangUpSet_->Valid()) return;
  if (!wakeInSet_ && HangupWakeFd() >= 0) {
    wakeInSet_ = hangUpSet_->Add(HangupWakeFd(), PollSet::kReadable);
  }
  if (inFd_ < 0) return;
  // Not readable: the caller's bytes never make the set readable. A hang-up and an error are
  // reported whatever is asked. A descriptor already in the set (the board's, across a reopen)
  // stays; a device's closed descriptor has left the set by itself.
  hangUpSet_->Add(inFd_, PollSet::kPeerClosed);  // EEXIST, or EPERM for a regular file
}

size_t DescriptorLine::ReadBlock(char* buffer, size_t size) {
  if (hungUp_ || inFd_ < 0) return 0;
  for (;;) {
    const ssize_t n = socket_ ? recv(inFd_, buffer, size, MSG_DONTWAIT) : read(inFd_, buffer, size);
    if (n > 0) return static_cast<size_t>(n);
    if (n == 0) {
      MarkHungUp();  // end of file: the caller's side is closed
      return 0;
    }
    if (errno == EINTR) continue;
    if (IsHangUpErrno(errno)) MarkHungUp();  // EIO on a hung-up terminal, ECONNRESET
    return 0;
  }
}

// A block per read: what the door has not taken waits here, and every caller asks
// InputWaiting (which sees it) before it waits on the descriptor.
bool DescriptorLine::Fill() {
  if (Buffered()) return true;
  decoded_.clear();
  taken_ = 0;
  char block[kReadBlock];
  std::string data;
  while (const size_t n = ReadBlock(block, sizeof block)) {
    std::string_view raw(block, n);
    if (telnet_) {
      data = filter_.Receive(raw);
      SendTelnetReplies();
      raw = data;
    }
    keys_.Feed(raw, clock_ != nullptr ? clock_->LocalMillis() : MonotonicMillis(), charset_,
               decoded_);
    if (!decoded_.empty()) return true;
  }
  return false;
}

void DescriptorLine::PurgeInput() {
  decoded_.clear();
  taken_ = 0;
  keys_.Reset();
  if (!open_) return;
  char block[kReadBlock];
  size_t purged = 0;
  while (purged < kPurgeLimit) {
    const size_t n = ReadBlock(block, std::min(sizeof block, kPurgeLimit - purged));
    if (n == 0) break;
    if (telnet_) {
      filter_.Receive(std::string_view(block, n));  // keeps its place in a command
      SendTelnetReplies();
    }
    purged += n;
  }
}

int16_t DescriptorLine::InputWaiting() {
  if (!open_) return 0;
  if (CarrierLost() != 0) {
    SignalCarrierDrop();
    return 0;
  }
  return Fill() ? 1 : 0;
}

int16_t DescriptorLine::ReadChar() {
  if (!open_ || !Fill()) return 0;
  const auto c = static_cast<uint8_t>(decoded_[taken_++]);
  return c == 127 ? 8 : c;
}

bool DescriptorLine::PollShowsHangUp() {
  if (inFd_ < 0) return false;
  // POLLRDHUP whatever the descriptor: the hang-up set reports a peer's close on any socket,
  // standard input included, and both must agree.
  pollfd p{inFd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

int16_t DescriptorLine::CarrierLost() {
  if (!open_) return 0;
  // Bytes already read came before any hang-up; the door takes them first, and looks at the
  // descriptor again once they are gone (a flood costs no poll per byte).
  if (!hungUp_ && (HangupSignalled() || (!Buffered() && (!CarrierDetect() || PollShowsHangUp())))) {
    MarkHungUp();
  }
  return hungUp_ ? 1 : 0;
}

bool DescriptorLine::HangUpSeen() {
  if (!hungUp_ && (HangupSignalled() || (open_ && !CarrierDetect()) || PollShowsHangUp())) {
    MarkHungUp();
  }
  return hungUp_;
}

bool DescriptorLine::WriteAll(std::string_view data) {
  int64_t deadline = MonotonicMillis() + writeLimitMillis_;
  while (!data.empty()) {
    const ssize_t n = socket_ ? send(outFd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                              : write(outFd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      deadline = MonotonicMillis() + writeLimitMillis_;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (HangupSignalled()) return false;
      continue;
    }
    if (n < 0 && IsHangUpErrno(errno)) return false;  // EPIPE, EIO, ECONNRESET
    // Flow stopped (XOFF, CTS low) or the caller's side is not reading: wait, within the limit.
    const int64_t left = deadline - MonotonicMillis();
    if (left <= 0) return false;
    pollfd p{outFd_, POLLOUT, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR && HangupSignalled()) return false;
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
  }
  return true;
}

void DescriptorLine::SendString(std::string_view text) {
  if (!open_ || text.empty()) return;
  // No poll here: a failed write says the line is gone, and the waits watch the hang-up set.
  if (hungUp_ || HangupSignalled()) {
    MarkHungUp();
    SignalCarrierDrop();
    return;
  }
  std::string translated;
  if (charset_ != Charset::Cp437) {
    translated = TextForCaller(text, charset_);
    text = translated;
  }
  if (telnet_) {
    pending_ += TelnetFilter::EscapeForSend(text);
  } else {
    pending_ += text;
  }
  if (!collecting_ || pending_.size() >= kPendingLimit) Flush();
}

void DescriptorLine::Flush() {
  if (pending_.empty()) return;
  std::string data;
  data.swap(pending_);
  if (hungUp_ || !open_) return;
  if (!WriteAll(data)) {
    MarkHungUp();
    SignalCarrierDrop();
  }
}
