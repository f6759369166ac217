#include <unistd.h>

#include "serial/descriptor_line.h"

namespace {

// A socket or terminal the board opened and handed over. The board owns it: the door never
// closes it, so a reopen keeps the connection and the board still has it when the door ends.
class FdLine final : public DescriptorLine {
 public:
  FdLine(int fd, bool telnet) : fd_(fd) {
    inFd_ = outFd_ = fd;
    socket_ = VerifyHandle(fd) == HandleKind::Socket;
    telnet_ = telnet && socket_;
  }
  ~FdLine() override { RestoreDescriptors(); }
  std::string Describe() const override {
    return std::string(telnet_   ? "telnet"
                       : socket_ ? "socket"
                                 : "terminal") +
           " fd " + std::to_string(fd_);
  }

 protected:
  bool Attach() override {
    if (VerifyHandle(fd_) == HandleKind::Invalid) return false;
    if (socket_) {
      KeepAliveUntilRestored(fd_);
    } else {
      MakeRawUntilRestored(fd_, true);
    }
    return true;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<DescriptorLine> MakeFdLine(int fd, bool telnet) {
  return std::make_unique<FdLine>(fd, telnet);
}
