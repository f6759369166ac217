#pragma once
// The caller's line over Unix descriptors: standard I/O, a descriptor the board handed over
// (socket or terminal), or a serial device. They share reading, writing and hang-up handling.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/descriptors.h"
#include "serial/caller_charset.h"
#include "serial/serial_line.h"
#include "serial/telnet_filter.h"

class DescriptorLine : public SerialLine {
 public:
  ~DescriptorLine() override;
  void OpenPort(int16_t port, int16_t& inOut, bool useFossil) override;
  void ClosePort() override;
  void PurgeInput() override;
  int16_t InputWaiting() override;
  // DEL (127) from the caller arrives as backspace (8); UTF-8 is decoded (Utf8Keys).
  int16_t ReadChar() override;
  int16_t CarrierLost() override;
  void SendString(std::string_view text) override;
  void Flush() override;
  int PollFd() const override { return open_ ? inFd_ : -1; }
  // A poll set of the line's descriptor (peer close, reset, hang-up) and the hang-up signals'
  // wake pipe; a descriptor the board owns stays in it while the port is closed for a reopen.
  int HangUpFd() const override { return hangUpSet_ ? hangUpSet_->Fd() : -1; }
  bool HangUpSeen() override;
  void SetCharset(Charset charset) override { charset_ = charset; }
  void SetClock(Clock& clock) override { clock_ = &clock; }
  // A telnet client's terminal type, when it names a character set.
  std::optional<Charset> CharsetHint() override;

  bool IsOpen() const { return open_; }
  // Why the last Attach failed (an errno value); 0 when it worked or the line does not say.
  int AttachError() const { return attachError_; }
  // A caller whose side takes no output for this long counts as gone.
  void SetWriteLimit(int64_t millis) { writeLimitMillis_ = millis; }
  // What SendString is given is kept until Flush (or until a screenful waits), so a screen goes
  // out as one write: on TCP each further small write would wait for the caller's delayed ACK.
  void SetCollecting(bool collecting) { collecting_ = collecting; }
  virtual std::string Describe() const = 0;

 protected:
  // Makes inFd_ and outFd_ usable; false when the device cannot be opened.
  virtual bool Attach() = 0;
  // Called by ClosePort; a line whose descriptor belongs to the board keeps it open.
  virtual void Detach() {}
  // Modem carrier detect where the device has one.
  virtual bool CarrierDetect() { return true; }

  int inFd_ = -1, outFd_ = -1;
  bool socket_ = false;  // recv/send without touching the board's descriptor flags
  // Telnet is spoken only where this is set: a socket the board handed over as a telnet
  // connection. Never on standard I/O, a pty or a device, whose bytes the board has already
  // taken telnet out of.
  bool telnet_ = false;
  bool hungUp_ = false;
  int attachError_ = 0;

 private:
  size_t ReadBlock(char* buffer, size_t size);
  bool Fill();
  bool Buffered() const { return taken_ < decoded_.size(); }
  bool WriteAll(std::string_view data);
  bool PollShowsHangUp();
  void WatchForHangUp();
  void MarkHungUp() { hungUp_ = true; }
  // Sends the telnet answers the client's bytes called for.
  void SendTelnetReplies();

  bool open_ = false;
  bool collecting_ = false;
  // Translated and escaped, waiting for Flush.
  std::string pending_;
  // Read from the descriptor (telnet commands taken out, UTF-8 decoded), not yet taken by
  // ReadChar.
  std::string decoded_;
  size_t taken_ = 0;
  // Made at the first opening.
  std::unique_ptr<PollSet> hangUpSet_;
  bool wakeInSet_ = false;
  TelnetFilter filter_;
  Utf8Keys keys_;
  Charset charset_ = Charset::Cp437;
  Clock* clock_ = nullptr;
  int64_t writeLimitMillis_ = 30000;
};

// Standard input and output (the board's usual way), or any pair of descriptors in tests.
std::unique_ptr<DescriptorLine> MakeStdioLine(int inFd = 0, int outFd = 1);
// A descriptor the board opened (socket or terminal) and keeps; telnet only on a socket.
std::unique_ptr<DescriptorLine> MakeFdLine(int fd, bool telnet);
// A serial device by path: raw 8N1 at the speed it already has, XON/XOFF and RTS/CTS.
std::unique_ptr<DescriptorLine> MakeTtyLine(const std::string& path);
// A TCP connection the door makes to host:port, a port the board opened for this session. It is
// the door's own and outlasts a reopen; telnet only when asked. One that cannot be made (refused,
// unreachable, not answered in 10 s) is a hang-up, and its cause goes to standard error.
std::unique_ptr<DescriptorLine> MakeTcpLine(const std::string& host, uint16_t port, bool telnet);

enum class HandleKind { Invalid, Socket, Terminal };
// Boards write placeholder or stale handles: only an open socket or terminal is usable.
HandleKind VerifyHandle(int fd);

// Raw 8-bit mode (terminals) and non-blocking I/O for fd until RestoreDescriptors or exit.
// Nothing changes for a socket; the first saved state is what comes back.
void MakeRawUntilRestored(int fd, bool raw);
void RestoreDescriptors();

// TCP keepalive, so a caller whose connection died without a word (a half-open connection) is
// a hang-up within about two minutes instead of holding the node: probes after 60 s of silence,
// every 15 s, 4 unanswered ones end it; data unacknowledged for 120 s ends it too. TCP_NODELAY
// too: the door writes a screen at once and then waits, so nothing is gained by holding bytes
// back. Nothing happens on a descriptor that is not a TCP socket.
inline constexpr int kKeepIdleSeconds = 60;
inline constexpr int kKeepIntervalSeconds = 15;
inline constexpr int kKeepCount = 4;
inline constexpr int kUnacknowledgedMillis = 120000;
void SetKeepAlive(int fd);
// The same on a socket the board handed over; RestoreDescriptors gives it the board's settings
// back.
void KeepAliveUntilRestored(int fd);
