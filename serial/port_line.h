#pragma once
// The line a port number means on this host. COM n is named by the environment variable
// TANGLEMAT_COM<n>: "stdio", "fd:<n>" (a descriptor the board opened), a device path such as
// "/dev/ttyS0", "tcp:HOST:PORT" or "telnet:HOST:PORT" (a connection the door makes to a port the
// board opened); the command line's --connect names a tcp: line for every port. What the sysop
// names wins; without it, a handle the board handed over in DOOR32.SYS is used when it is an
// open socket or terminal, and standard I/O otherwise, which is how boards start native doors.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/descriptors.h"
#include "serial/descriptor_line.h"

// What DOOR32.SYS lines 1 and 2 said: comm type (0 local, 1 serial, 2 telnet) and the handle.
struct HandedOverLine {
  int16_t commType = -1;
  int32_t handle = -1;
};

struct LineChoice {
  // Unusable: the sysop's setting names no line the door can use (a descriptor that is not an
  // open socket or terminal, an unknown form); the port cannot be opened.
  enum class Kind { Stdio, Descriptor, Device, Tcp, Unusable } kind = Kind::Stdio;
  int fd = -1;
  bool telnet = false;
  std::string address;  // the device's path, or the Tcp line's HOST:PORT
  bool operator==(const LineChoice&) const = default;
};

struct TcpAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 one in brackets
  uint16_t port = 0;
  bool operator==(const TcpAddress&) const = default;
};
// "HOST:PORT", "[IPv6]:PORT", or a bare "PORT" when defaultHost is given; nullopt for anything
// else (a port outside 1..65535, an empty host).
std::optional<TcpAddress> ParseTcpAddress(std::string_view text, std::string_view defaultHost = {});

// The rule above as a function of its inputs; handles are verified with VerifyHandle. An empty
// setting is as if unset.
LineChoice ChooseLine(int16_t port, const HandedOverLine& handedOver, const char* setting);

class PortLine final : public SerialLine {
 public:
  using HandedOverSource = std::function<HandedOverLine()>;
  using Environment = std::function<const char*(const char*)>;
  // environment gives TANGLEMAT_COM<n> by name (the door's settings; none when not given).
  // sysopLine, when not empty, is the setting of every port (the command line's --connect as
  // "tcp:HOST:PORT"), ahead of TANGLEMAT_COM<n>.
  explicit PortLine(HandedOverSource handedOver = {}, Environment environment = {},
                    std::string sysopLine = {});
  ~PortLine() override;

  // The first opening of a port throws FileFault (location kLocationPortOpen) when its setting
  // names no usable line or its device cannot be opened; a reopen never throws (a device gone
  // meanwhile is a hang-up), nor does a connection the board refuses (the caller has gone).
  void OpenPort(int16_t port, int16_t& inOut, bool useFossil) override;
  void ClosePort() override;
  void PurgeInput() override;
  int16_t InputWaiting() override;
  int16_t ReadChar() override;
  int16_t CarrierLost() override;
  void SendString(std::string_view text) override;
  void Flush() override;
  // The line and the hang-up signals together, so a signal also ends the input wait.
  int PollFd() const override;
  int HangUpFd() const override { return line_ ? line_->HangUpFd() : -1; }
  bool HangUpSeen() override { return line_ && line_->HangUpSeen(); }
  void SetCharset(Charset charset) override;
  void SetClock(Clock& clock) override;
  std::optional<Charset> CharsetHint() override {
    return line_ ? line_->CharsetHint() : std::nullopt;
  }

  // Which line the last OpenPort chose; nullptr before the first.
  const LineChoice* Choice() const { return line_ ? &choice_ : nullptr; }
  DescriptorLine* Current() { return line_.get(); }

 private:
  void WatchDescriptor(int fd);
  // The line made gets the clock given, if any.
  void ShareClock();

  HandedOverSource handedOver_;
  Environment environment_;
  std::string sysopLine_;
  std::unique_ptr<DescriptorLine> line_;
  LineChoice choice_;
  int16_t port_ = 0;
  Charset charset_ = Charset::Cp437;
  Clock* clock_ = nullptr;
  PollSet poll_;
  int watchedFd_ = -1;
  bool wakeWatched_ = false;
};
