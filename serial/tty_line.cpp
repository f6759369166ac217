#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/descriptors.h"
#include "serial/descriptor_line.h"

namespace {

// A serial device the door opens itself. Closing it for the watch's reopen must not hang the
// caller up, so HUPCL is cleared and DTR stays up across close and open.
//
// CLOCAL is cleared while the door has the device: a carrier drop then makes the kernel hang the
// terminal up, which poll reports like a closed pty or socket, so every wait ends at once on it
// (DCD read by ioctl is seen only when the door looks). The board's CLOCAL comes back whenever
// the door closes it.
class TtyLine final : public DescriptorLine {
 public:
  explicit TtyLine(std::string path) : path_(std::move(path)) {}
  ~TtyLine() override { Detach(); }
  std::string Describe() const override { return path_; }

 protected:
  bool Attach() override {
    if (inFd_ >= 0) return true;
    attachError_ = 0;
    OwnedFd device(open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = device.Get();
    if (fd < 0) {
      attachError_ = errno;
      return false;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
      attachError_ = errno;  // ENOTTY: a file, not a terminal
      return false;
    }
    // Raw 8N1; the speed bits are left as the board set them (baud 0).
    if (!boardClocal_) boardClocal_ = (t.c_cflag & CLOCAL) != 0;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
    t.c_iflag |= IXON | IXOFF;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | HUPCL | CLOCAL);
    t.c_cflag |= CS8 | CREAD | CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    device_ = std::move(device);
    inFd_ = outFd_ = fd;
    hungUp_ = false;
    return true;
  }
  void Detach() override {
    GiveBackClocal();
    device_.Reset();
    inFd_ = outFd_ = -1;
  }
  // Read as well as watched: DCD already low at the opening is no hang-up for the kernel. A
  // device without modem lines (a pty) has no carrier bit to read and relies on its hang-up.
  bool CarrierDetect() override {
    int bits = 0;
    if (inFd_ < 0 || ioctl(inFd_, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) != 0;
  }

 private:
  void GiveBackClocal() {
    termios t{};
    if (inFd_ < 0 || !boardClocal_ || tcgetattr(inFd_, &t) != 0) return;
    if (*boardClocal_) t.c_cflag |= CLOCAL;
    tcsetattr(inFd_, TCSANOW, &t);
  }

  std::string path_;
  OwnedFd device_;
  std::optional<bool> boardClocal_;
};

}  // namespace

std::unique_ptr<DescriptorLine> MakeTtyLine(const std::string& path) {
  return std::make_unique<TtyLine>(path);
}
