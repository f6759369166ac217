/*
 * Runs an interactive shell as a child on the inherited standard streams and blocks until it ends.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/terminal.h"

namespace {

class PlainShell final : public Shell {
 public:
  void Run() override {
    const char* shell = std::getenv("SHELL");
    if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
    pid_t pid = fork();
    if (pid == 0) {
      execl(shell, shell, "-i", static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves the stdio buffers copied from the parent
      // unflushed.
      _exit(127);
    }
    if (pid > 0) {
      int status = 0;
      // A signal that interrupts waitpid must not end the wait early.
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
};

}  // namespace

std::unique_ptr<Shell> MakePlainShell() {
  return std::make_unique<PlainShell>();
}
