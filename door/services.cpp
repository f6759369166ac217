#include "door/services.h"

#include <vector>

#include "door/session.h"
#include "door/watch.h"
#include "serial/serial_line.h"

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

bool LineHungUp() {
  if (!CarrierSignalArmed()) return false;
  if (CarrierDropPending()) return true;
  DoorServices& s = Services();
  return s.line != nullptr && doorSession.localMode == 0 && s.line->CarrierLost() != 0;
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

namespace {

// A hang-up ends any wait at once: boards kill a door that lingers after the caller has gone.
bool HangUpPending() {
  return CarrierSignalArmed() && CarrierDropPending();
}

}  // namespace

void PauseSeconds(int seconds) {
  FlushScreens();
  Clock& clock = TheClock();
  const int64_t target = Ticks(clock) + 18LL * seconds;
  while (seconds > 0 && Ticks(clock) < target && !HangUpPending()) {
    clock.Sleep(MillisOfTick(target) - clock.LocalMillis());
  }
  CheckCarrierEvent();
}

void PauseOrLocalKey(int seconds) {
  FlushScreens();
  DoorServices& s = Services();
  const int64_t end = s.clock->LocalMillis() + seconds * 1000LL;
  for (;;) {
    CheckCarrierEvent();
    if (s.keyboard != nullptr && s.keyboard->ReadKey() != 0) return;
    const int64_t left = end - s.clock->LocalMillis();
    if (left <= 0) return;
    std::vector<int> fds;
    if (s.keyboard != nullptr && s.keyboard->PollFd() >= 0) fds.push_back(s.keyboard->PollFd());
    s.clock->WaitReadable(fds, left);
  }
}
