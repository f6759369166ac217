#include "door/services.h"

#include <vector>

DoorServices& Services() {
  static DoorServices services;
  return services;
}

Clock& TheClock() {
  return *Services().clock;
}
LocalConsole& Console() {
  return *Services().console;
}
SerialLine& Line() {
  return *Services().line;
}

void FlushScreens() {
  DoorServices& s = Services();
  if (s.renderer != nullptr && s.console != nullptr) s.renderer->Present(*s.console);
}

void WaitForInputOrDeadline(int64_t millis) {
  FlushScreens();
  DoorServices& s = Services();
  std::vector<int> fds;
  if (s.line != nullptr && s.line->PollFd() >= 0) fds.push_back(s.line->PollFd());
  if (s.keyboard != nullptr && s.keyboard->PollFd() >= 0) fds.push_back(s.keyboard->PollFd());
  s.clock->WaitReadable(fds, millis);
}

void PauseSeconds(int seconds) {
  FlushScreens();
  Pause(TheClock(), seconds);
}

void PauseOrLocalKey(int seconds) {
  FlushScreens();
  DoorServices& s = Services();
  const int64_t end = s.clock->LocalMillis() + seconds * 1000LL;
  for (;;) {
    if (s.keyboard != nullptr && s.keyboard->ReadKey() != 0) return;
    const int64_t left = end - s.clock->LocalMillis();
    if (left <= 0) return;
    std::vector<int> fds;
    if (s.keyboard != nullptr && s.keyboard->PollFd() >= 0) fds.push_back(s.keyboard->PollFd());
    s.clock->WaitReadable(fds, left);
  }
}
