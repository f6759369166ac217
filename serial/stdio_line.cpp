#include <sys/stat.h>
#include <unistd.h>

#include "serial/descriptor_line.h"

namespace {

bool SameTerminal(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

// The board's own descriptors: raw mode while the door runs, given back as they were at exit.
// Closing the port for a reopen leaves them alone, so the caller stays connected.
class StdioLine final : public DescriptorLine {
 public:
  StdioLine(int in, int out) {
    inFd_ = in;
    outFd_ = out;
  }
  ~StdioLine() override { RestoreDescriptors(); }
  std::string Describe() const override { return "stdio"; }

 protected:
  bool Attach() override {
    MakeRawUntilRestored(inFd_, isatty(inFd_) != 0);
    if (outFd_ != inFd_) {
      const bool ownTerminal = isatty(outFd_) && !(isatty(inFd_) && SameTerminal(inFd_, outFd_));
      MakeRawUntilRestored(outFd_, ownTerminal);
    }
    // The socket itself as standard I/O (inetd, systemd socket activation, socat nofork).
    KeepAliveUntilRestored(inFd_);
    if (outFd_ != inFd_) KeepAliveUntilRestored(outFd_);
    return true;
  }
};

}  // namespace

std::unique_ptr<DescriptorLine> MakeStdioLine(int inFd, int outFd) {
  return std::make_unique<StdioLine>(inFd, outFd);
}
