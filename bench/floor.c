/* The floor the caller benchmark measures the door against: the least a door on the same line
 * can do. It sends one title line at once, then echoes what the caller types, blocked in poll.
 * The line is standard I/O, or the socket TANGLEMAT_COM1=fd:N names. */
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void) {
  int fd = 0, out = 1;
  const char* line = getenv("TANGLEMAT_COM1");
  if (line != NULL && strncmp(line, "fd:", 3) == 0) fd = out = atoi(line + 3);
  struct termios t;
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  static const char title[] = "Quillmoor's Tanglemat Version 1.0\r\n";
  if (write(out, title, sizeof title - 1) < 0) return 1;
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) return 1;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return 0;
    if (write(out, buffer, (size_t)n) < 0) return 0;
  }
}
