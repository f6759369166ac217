/*
 * Turns a port number into a live line: the setting, or failing that the handle from the board, is
 * parsed into a choice, the matching line is made and opened, and reading, writing and closing are
 * passed on to it. The line is kept when the port closes, so reopening the same port goes back to
 * it without choosing again. An epoll set joins the line's descriptor to the hang-up wake pipe,
 * and each open or close updates what it watches. Before the first opening the forwarding calls do
 * nothing or return 0.
 */
#include "serial/port_line.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/error_codes.h"
#include "platform/files.h"
#include "serial/hangup_signals.h"

namespace {

// "fd:3" -> 3; anything else -1.
int DescriptorNumber(std::string_view setting) {
  // Twelve characters leave at most nine digits after the prefix, so the largest value, 999999999,
  // fits an int and the sum below cannot overflow.
  if (!setting.starts_with("fd:") || setting.size() == 3 || setting.size() > 12) return -1;
  int n = 0;
  for (char c : setting.substr(3)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<TcpAddress> ParseTcpAddress(std::string_view text, std::string_view defaultHost) {
  // The last colon separates the port: "[::1]:23" gives host "[::1]" and port 23. In "[::1]" alone
  // it falls inside the brackets, leaving host "[:", which the bracket check rejects.
  const size_t colon = text.rfind(':');
  const std::string_view portText = colon == std::string_view::npos ? text : text.substr(colon + 1);
  TcpAddress address;
  if (colon == std::string_view::npos) {
    if (defaultHost.empty()) return std::nullopt;
    address.host = std::string(defaultHost);
  } else {
    address.host = std::string(text.substr(0, colon));
  }
  // Five digits at most keep the sum at or below 99999; the range check after the loop then
  // rejects 0 and anything above 65535.
  if (address.host.empty() || portText.empty() || portText.size() > 5) return std::nullopt;
  // An IPv6 address is bracketed, so its own colons are never taken for the port's.
  const bool bracketed = address.host.front() == '[';
  if (bracketed != (address.host.back() == ']')) return std::nullopt;
  if (!bracketed && address.host.find(':') != std::string::npos) return std::nullopt;
  int port = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  address.port = static_cast<uint16_t>(port);
  return address;
}

LineChoice ChooseLine(int16_t, const HandedOverLine& handedOver, const char* setting) {
  LineChoice choice;
  // The sysop's setting first: boards that relay the caller themselves (a pty) still write the
  // caller's socket in DOOR32.SYS, and the door must not read it beside the board.
  const std::string_view value = setting == nullptr ? "" : setting;
  if (value == "stdio") return choice;
  // Set before any form is tried, so a setting that matches none, or is malformed, ends as
  // Unusable and never falls back to the board's handle or standard I/O.
  if (!value.empty()) choice.kind = LineChoice::Kind::Unusable;
  if (value.starts_with("/")) {
    choice.kind = LineChoice::Kind::Device;
    choice.address = std::string(value);
    return choice;
  }
  if (const int fd = DescriptorNumber(value); fd >= 0) {
    if (VerifyHandle(fd) != HandleKind::Invalid) {
      choice.kind = LineChoice::Kind::Descriptor;
      choice.fd = fd;
    }
    return choice;
  }
  for (const std::string_view scheme : {"tcp:", "telnet:"}) {
    if (!value.starts_with(scheme)) continue;
    if (const auto address = ParseTcpAddress(value.substr(scheme.size()))) {
      choice.kind = LineChoice::Kind::Tcp;
      choice.telnet = scheme == "telnet:";
      // Rebuilt from the parsed parts, so "tcp:host:0023" is kept as "host:23" and parses again
      // when the line is made.
      choice.address = address->host + ":" + std::to_string(address->port);
    }
    return choice;
  }
  if (!value.empty()) return choice;
  // Boards disagree on DOOR32.SYS lines 1 and 2 (0/-1, 2/-1, 0/socket, 2/socket): a handle that
  // is really an open socket or terminal decides, whatever the comm type says.
  const HandleKind handed = VerifyHandle(handedOver.handle);
  if (handed != HandleKind::Invalid) {
    choice.kind = LineChoice::Kind::Descriptor;
    choice.fd = handedOver.handle;
    choice.telnet = handed == HandleKind::Socket && handedOver.commType == 2;
  }
  return choice;
}

PortLine::PortLine(HandedOverSource handedOver, Environment environment, std::string sysopLine)
    : handedOver_(std::move(handedOver)),
      environment_(std::move(environment)),
      sysopLine_(std::move(sysopLine)) {
  // An empty std::function would throw when called, so the process environment stands in.
  if (!environment_) environment_ = [](const char* name) { return std::getenv(name); };
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
}

PortLine::~PortLine() {
  if (line_) line_->Flush();
  line_.reset();
  if (epollFd_ >= 0) close(epollFd_);
}

void PortLine::OpenPort(int16_t port, int16_t& inOut, bool useFossil) {
  // Only a first opening or a different port chooses a line; for the same port, a changed setting
  // or handle is not looked at.
  if (!line_ || port != port_) {
    const std::string name = "TANGLEMAT_COM" + std::to_string(port);
    const HandedOverLine handed = handedOver_ ? handedOver_() : HandedOverLine{};
    const char* setting = sysopLine_.empty() ? environment_(name.c_str()) : sysopLine_.c_str();
    choice_ = ChooseLine(port, handed, setting);
    line_.reset();
    const std::string named = std::string(sysopLine_.empty() ? name : "--connect") + "=" +
                              (setting != nullptr ? setting : "");
    if (choice_.kind == LineChoice::Kind::Unusable) {
      // setting cannot be null here: Unusable comes only from a non-empty value.
      const bool descriptor = std::string_view(setting).starts_with("fd:");
      throw FileFault(descriptor ? kBadFileNumber : kBadFileName, kLocationPortOpen,
                      named + (descriptor ? ": no open socket or terminal on that descriptor"
                                          : ": names no line the door can use (stdio, fd:N, "
                                            "/dev/..., tcp:HOST:PORT, telnet:HOST:PORT)"));
    }
    port_ = port;
    switch (choice_.kind) {
      case LineChoice::Kind::Stdio:
        line_ = MakeStdioLine();
        break;
      case LineChoice::Kind::Descriptor:
        line_ = MakeFdLine(choice_.fd, choice_.telnet);
        break;
      case LineChoice::Kind::Device:
        line_ = MakeTtyLine(choice_.address);
        break;
      case LineChoice::Kind::Tcp: {
        // Dereferenced below without a check because ChooseLine stores only an address that has
        // already parsed.
        const std::optional<TcpAddress> address = ParseTcpAddress(choice_.address);
        line_ = MakeTcpLine(address->host, address->port, choice_.telnet);
        break;
      }
      case LineChoice::Kind::Unusable:
        break;
    }
    line_->SetCharset(charset_);
    line_->SetCollecting(true);
    line_->OpenPort(port, inOut, useFossil);
    if (const int err = line_->AttachError(); err != 0) {
      // Not a hang-up: nobody was ever on it. The sysop has a path to mend.
      line_.reset();
      // With line_ empty again, the next OpenPort makes a fresh choice instead of reopening a line
      // that never worked.
      throw FileFault(err == ENOTTY ? kDeviceUnavailable : ErrorNumberFromErrno(err),
                      kLocationPortOpen,
                      named + ": " + (err == ENOTTY ? "not a terminal" : std::strerror(err)));
    }
  } else {
    line_->OpenPort(port, inOut, useFossil);
  }
  // Reached only after an opening that did not throw, so a failed first opening does not mark a
  // line as in use.
  NoteRemoteLineInUse();
  WatchDescriptor(line_->PollFd());
}

void PortLine::WatchDescriptor(int fd) {
  if (epollFd_ < 0) return;
  // The wake pipe is added once and stays through every close and reopen; if it does not exist
  // yet, the next call tries again.
  if (!wakeWatched_ && HangupWakeFd() >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = HangupWakeFd();
    wakeWatched_ = epoll_ctl(epollFd_, EPOLL_CTL_ADD, HangupWakeFd(), &ev) == 0;
  }
  if (fd == watchedFd_) return;
  if (watchedFd_ >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, watchedFd_, nullptr);
  watchedFd_ = -1;
  if (fd < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  // watchedFd_ records only what epoll accepted. A refused descriptor leaves it at -1, which
  // PollFd relies on.
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) == 0) watchedFd_ = fd;
}

void PortLine::SetCharset(Charset charset) {
  // Remembered even without a line, so OpenPort can give it to one made later.
  charset_ = charset;
  if (line_) line_->SetCharset(charset);
}

void PortLine::ClosePort() {
  if (!line_) return;
  line_->ClosePort();
  // Takes the line's descriptor out of the set while the port is closed; OpenPort puts it back.
  WatchDescriptor(-1);
}

void PortLine::PurgeInput() {
  if (line_) line_->PurgeInput();
}
int16_t PortLine::InputWaiting() {
  return line_ ? line_->InputWaiting() : 0;
}
int16_t PortLine::ReadChar() {
  return line_ ? line_->ReadChar() : 0;
}
int16_t PortLine::CarrierLost() {
  return line_ ? line_->CarrierLost() : 0;
}
void PortLine::SendString(std::string_view text) {
  if (line_) line_->SendString(text);
}
void PortLine::Flush() {
  if (line_) line_->Flush();
}

int PortLine::PollFd() const {
  if (!line_ || !line_->IsOpen()) return -1;
  // Descriptors epoll cannot watch (a regular file as standard input) are waited on directly.
  const bool combined = epollFd_ >= 0 && (watchedFd_ >= 0 || line_->PollFd() < 0);
  // With standard input from a file, watchedFd_ is -1 but the line's descriptor is 0, so 0 itself
  // is returned. A line with no descriptor still gets the epoll set, where the wake pipe can end
  // the wait.
  return combined ? epollFd_ : line_->PollFd();
}
