#include "serial/hangup_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "serial/serial_line.h"

namespace {
volatile std::sig_atomic_t signalled = 0;
volatile std::sig_atomic_t lineInUse = 0;
int wakeRead = -1, wakeWrite = -1;

void OnHangUp(int sig) {
  const int savedErrno = errno;
  if (!lineInUse && !CarrierSignalArmed()) {
    // Nobody on a line (a local session, or start-up before the port opened): nothing to hand
    // back to a board, so the signal keeps its usual meaning.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
  }
  signalled = 1;
  SignalCarrierDrop();
  if (wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wakeWrite, &byte, 1);
  }
  errno = savedErrno;
}
}  // namespace

void InstallHangupSignals() {
  if (wakeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = fds[0];
      wakeWrite = fds[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = OnHangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll returns EINTR at once
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // A board's file-size limit would kill the door inside a write and leave a torn record;
  // ignored, the write fails with EFBIG and takes the door's error path.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool HangupSignalled() {
  return signalled != 0;
}
int HangupWakeFd() {
  return wakeRead;
}
void NoteRemoteLineInUse() {
  lineInUse = 1;
}
void ClearHangupSignalled() {
  signalled = 0;
  char buffer[64];
  while (wakeRead >= 0 && read(wakeRead, buffer, sizeof buffer) > 0) {
  }
}
