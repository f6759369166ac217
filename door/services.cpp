#include "door/services.h"

#include <algorithm>
#include <vector>

#include "door/hang_up.h"
#include "door/node_monitor.h"
#include "door/session.h"
#include "serial/serial_line.h"

DoorServices& Services() {
  static DoorServices services;
  return services;
}

DoorServices& InstallServices(const PlatformServices& platform) {
  DoorServices& s = Services();
  s = DoorServices{};
  s.clock = &platform.clock;
  s.console = &platform.console;
  s.renderer = &platform.renderer;
  s.keyboard = &platform.keyboard;
  s.line = &platform.line;
  s.shell = platform.shell;
  return s;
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

namespace {

bool WatchingLine() {
  return CarrierSignalArmed() && doorSession.terminal.localMode == 0 && Services().line != nullptr;
}

// The watchers' descriptor joins every wait, and they are served after it.
void AddWatchers(std::vector<int>& fds) {
  if (WatchersFd() >= 0) fds.push_back(WatchersFd());
}

// A wait of millis, ended by the watchers' next cut-off as well: a silent connection would
// otherwise hold its slot for as long as the door is idle.
int64_t UntilWatchersDue(int64_t millis) {
  const NodeMonitor* monitor = Services().monitor;
  const int64_t due = monitor != nullptr ? monitor->NextCutOff() : -1;
  if (due < 0 || millis <= 0) return millis;
  return std::clamp<int64_t>(due - TheClock().LocalMillis(), 0, millis);
}

}  // namespace

int WatchersFd() {
  const NodeMonitor* monitor = Services().monitor;
  return monitor != nullptr ? monitor->PollFd() : -1;
}

void ServeWatchers() {
  if (Services().monitor != nullptr) Services().monitor->Service();
}

bool LineHungUp() {
  if (!CarrierSignalArmed()) return false;
  if (CarrierDropPending()) return true;
  return WatchingLine() && Services().line->HangUpSeen();
}

void FlushScreens() {
  DoorServices& s = Services();
  // The caller's bytes first, in one write: he is the one waiting for them.
  if (s.line != nullptr) s.line->Flush();
  if (s.renderer != nullptr && s.console != nullptr) s.renderer->Present(*s.console);
  if (s.monitor != nullptr) s.monitor->Present();
}

void WaitForInputOrDeadline(int64_t millis) {
  FlushScreens();
  DoorServices& s = Services();
  std::vector<int> fds;
  if (s.line != nullptr && s.line->PollFd() >= 0) fds.push_back(s.line->PollFd());
  if (s.keyboard != nullptr && s.keyboard->PollFd() >= 0) fds.push_back(s.keyboard->PollFd());
  AddWatchers(fds);
  s.clock->WaitReadable(fds, UntilWatchersDue(millis));
  ServeWatchers();
}

namespace {

// Whole seconds of 18 ticks, ended early by a hang-up (true).
bool WaitTicks(int seconds, bool (*hungUp)(), int hangUpFd) {
  FlushScreens();
  Clock& clock = TheClock();
  const int64_t target = Ticks(clock) + 18LL * seconds;
  std::vector<int> fds;
  if (hangUpFd >= 0) fds.push_back(hangUpFd);
  AddWatchers(fds);
  while (seconds > 0 && Ticks(clock) < target) {
    if (hungUp()) return true;
    clock.WaitForHangUp(fds, UntilWatchersDue(MillisOfTick(target) - clock.LocalMillis()));
    ServeWatchers();
  }
  return hungUp();
}

// Only while a hang-up ends the wait: once shown, the descriptor stays readable.
int WatchedHangUpFd() {
  return WatchingLine() ? Services().line->HangUpFd() : -1;
}

}  // namespace

void PauseSeconds(int seconds) {
  // Boards kill a door that lingers after the caller has gone: a hang-up ends the wait at once.
  if (WaitTicks(seconds, LineHungUp, WatchedHangUpFd())) RaiseCarrierLost();
}

void PauseUntilLineInput(int64_t millis) {
  FlushScreens();
  DoorServices& s = Services();
  std::vector<int> fds;
  const bool remote = doorSession.terminal.localMode == 0 && s.line != nullptr;
  if (remote && s.line->PollFd() >= 0) fds.push_back(s.line->PollFd());
  if (WatchedHangUpFd() >= 0) fds.push_back(WatchedHangUpFd());
  AddWatchers(fds);
  if (!LineHungUp()) s.clock->WaitReadable(fds, millis);
  ServeWatchers();
  if (LineHungUp()) RaiseCarrierLost();
}

bool PauseWhileReopening(int seconds) {
  SerialLine* line = Services().line;
  auto hungUp = [] { return Services().line != nullptr && Services().line->HangUpSeen(); };
  return WaitTicks(seconds, hungUp, line != nullptr ? line->HangUpFd() : -1);
}

void PauseOrLocalKey(int seconds) {
  FlushScreens();
  DoorServices& s = Services();
  const int64_t end = s.clock->LocalMillis() + seconds * 1000LL;
  std::vector<int> fds;
  if (s.keyboard != nullptr && s.keyboard->PollFd() >= 0) fds.push_back(s.keyboard->PollFd());
  if (WatchedHangUpFd() >= 0) fds.push_back(WatchedHangUpFd());
  AddWatchers(fds);
  for (;;) {
    if (s.keyboard != nullptr && s.keyboard->ReadKey() != 0) return;
    int watcher = 0;
    if (s.monitor != nullptr && s.monitor->ReadKey(watcher) != 0) return;
    if (LineHungUp()) return;
    const int64_t left = end - s.clock->LocalMillis();
    if (left <= 0) return;
    s.clock->WaitForHangUp(fds, UntilWatchersDue(left));
    ServeWatchers();
  }
}

void WaitForWatchers(const std::function<bool()>& done) {
  // Long enough to be no timer at all; the loop goes round only when something happened.
  constexpr int64_t kWaitMillis = 3600000;
  FlushScreens();
  Clock& clock = TheClock();
  for (;;) {
    if (LineHungUp()) RaiseCarrierLost();
    if (done()) return;
    std::vector<int> fds;
    if (WatchedHangUpFd() >= 0) fds.push_back(WatchedHangUpFd());
    AddWatchers(fds);
    clock.WaitForHangUp(fds, UntilWatchersDue(kWaitMillis));
    ServeWatchers();
  }
}
