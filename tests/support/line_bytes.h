#pragma once
// The far end of a real line in the serial tests (a pty's master, a socket's other end): bytes
// written to it, bytes taken from it, and the keys the door's line reads once they have crossed
// the kernel.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "serial/serial_line.h"

inline void Put(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What arrives on fd within a short time, up to want bytes.
inline std::string Take(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) break;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Up to want keys as the door reads them, within half a second.
inline std::string ReadKeys(SerialLine& line, size_t want) {
  std::string got;
  for (int tries = 0; tries < 100 && got.size() < want; ++tries) {
    if (line.InputWaiting() != 0) {
      got += static_cast<char>(line.ReadChar());
    } else {
      poll(nullptr, 0, 5);
    }
  }
  return got;
}
