#include "door/watch.h"

#include <iterator>

#include "door/display.h"
#include "door/exit.h"
#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/number_text.h"
#include "serial/serial_line.h"

namespace {

constexpr int16_t kFossilSignature = 0x1954;

// Idle seconds (both ends included) at which the line is closed and opened again.
struct IdleWindow {
  int32_t first, last;
};
constexpr IdleWindow kReopenWindows[] = {{50, 55}, {110, 115}};

int16_t WindowsDone(int32_t lastKeySecond) {
  return doorSession.timing.reopenStretchKey == lastKeySecond ? doorSession.timing.reopenWindowsDone
                                                              : 0;
}

// The window idle lies in when the line has not been reopened in it yet; -1 otherwise.
int ReopenDue(int32_t lastKeySecond, int32_t idle) {
  for (int k = 0; k < static_cast<int>(std::size(kReopenWindows)); ++k) {
    const IdleWindow& w = kReopenWindows[k];
    if (idle >= w.first && idle <= w.last) {
      return (WindowsDone(lastKeySecond) & (1 << k)) == 0 ? k : -1;
    }
  }
  return -1;
}

void NoteReopen(int32_t lastKeySecond, int window) {
  doorSession.timing.reopenWindowsDone =
      static_cast<int16_t>(WindowsDone(lastKeySecond) | (1 << window));
  doorSession.timing.reopenStretchKey = lastKeySecond;
}

int16_t InactivityLimit() {
  if (doorSession.timing.inactivitySeconds < 60) doorSession.timing.inactivitySeconds = 300;
  return doorSession.timing.inactivitySeconds;
}

// A reopen touches the line only for a caller on one; a local session never calls the line.
bool ReopenApplies() {
  return doorSession.terminal.localMode == 0 && Services().line != nullptr;
}

[[noreturn]] void FossilMissing() {
  ClearScreen(0);
  Show("Fossil driver not initialized!",
       {.fg = 12, .blink = true, .row = 10, .col = 1, .newline = true, .center = true});
  PauseSeconds(5);
  CloseDoor("Y", EndReason::Error);
}

void ReopenLine() {
  SerialLine& line = Line();
  ArmCarrierSignal(false);
  line.ClosePort();
  doorSession.port.open = false;
  // A hang-up meanwhile cuts the wait short; the carrier test below then ends the session.
  PauseWhileReopening(2);
  int16_t inOut = doorSession.port.fossilMode == 1 ? int16_t{0} : doorSession.port.irqNumber;
  line.OpenPort(callerInfo.comPort, inOut, doorSession.port.fossilMode == 1);
  doorSession.port.open = true;
  if (doorSession.port.fossilMode == 1 && inOut != kFossilSignature) FossilMissing();
  if (line.CarrierLost() != 0) RaiseCarrierLost();
  ArmCarrierSignal(true);
  doorSession.terminal.localMode = 0;
}

}  // namespace

void WatchSessionAt(int32_t& lastKeySecond, int32_t now) {
  if (lastKeySecond < 1) lastKeySecond = now;
  const int32_t idle = now - lastKeySecond;  // negative once the clock passed midnight
  const int16_t limit = InactivityLimit();

  if (idle > limit) {
    const std::string minutes = NumberText(limit / 60);
    const std::string fraction = PlainNumber((limit % 60) * 100 / 60);
    NewLines(2);
    Show("Keyboard timeout after" + minutes + "." + fraction + " minutes . . .",
         {.fg = 12, .bell = true, .newline = true, .center = true});
    PauseSeconds(3);
    CloseDoor("Y", EndReason::Inactivity);
  }
  if (callerInfo.minutesLeft < 2) {
    NewLines(1);
    Show("Sorry, but your time has expired!",
         {.fg = 12, .bell = true, .newline = true, .center = true});
    CloseDoor("Y", EndReason::TimeUp);
  }
  PlaceLocalCursor();
  if (!ReopenApplies()) return;
  // Once in each window of an idle stretch: twice in all, whatever the passes in a window.
  if (const int window = ReopenDue(lastKeySecond, idle); window >= 0) {
    NoteReopen(lastKeySecond, window);
    ReopenLine();
  }
}

int64_t NextWatchDeadline(int32_t lastKeySecond) {
  const int64_t nowMillis = TheClock().LocalMillis();
  const int32_t now = SecondOfDay(TheClock());
  if (lastKeySecond < 1) lastKeySecond = now;
  const int32_t idle = now - lastKeySecond;
  const int32_t limit =
      doorSession.timing.inactivitySeconds < 60 ? 300 : doorSession.timing.inactivitySeconds;
  if (callerInfo.minutesLeft < 2 || idle > limit) return nowMillis;
  if (ReopenApplies() && ReopenDue(lastKeySecond, idle) >= 0) return nowMillis;

  // Second-of-day targets; the status refresh at the next 30-second mark recomputes the time
  // left, so the time limit needs no target of its own.
  int32_t next = (now / 30 + 1) * 30;
  auto consider = [&](int32_t idleTarget) {
    const int32_t at = lastKeySecond + idleTarget;
    if (at > now && at < next) next = at;
  };
  consider(limit + 1);
  if (ReopenApplies()) {
    for (const IdleWindow& w : kReopenWindows) consider(w.first);
  }
  const int64_t secondStart = nowMillis - nowMillis % 1000;
  return secondStart + static_cast<int64_t>(next - now) * 1000;
}
