/*
 * Moves time by hand and serves scripted keys from it. A wait jumps the clock to its time-out or
 * to the earliest wake before that, and PressAt registers such a wake for each key, so a key
 * becomes ready just when the wait ends.
 */
#include "tests/support/fakes.h"

#include <algorithm>
#include <limits>

int64_t FakeClock::DefaultStart() {
  return LocalMillisOf(LocalTime{2026, 12, 22, 10, 0, 0, 0});
}

void FakeClock::SetTime(int hour, int minute, int second) {
  LocalTime t = BreakDown(now_);
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millis = 0;
  now_ = LocalMillisOf(t);
}

void FakeClock::Advance(int64_t millis) {
  if (millis <= 0) return;
  const int64_t before = Ticks(*this);
  now_ += millis;
  // Counts tick boundaries crossed, not millis divided by a tick length, so short advances add up
  // correctly.
  ticksAdvanced += Ticks(*this) - before;
}

void FakeClock::WaitReadable(std::span<const int> fds, int64_t millis) {
  ++waits;
  lastFds.assign(fds.begin(), fds.end());
  if (inputReady && inputReady()) return;
  int64_t until = now_ + std::max<int64_t>(millis, 0);
  for (int64_t w : wakes_) {
    // With now 1000, a wait of 500 and wakes at 1200 and 1800, the wait ends at 1200.
    if (w > now_ && w < until) until = w;
  }
  // A delayed key registered "after the next wait" is due no earlier than now.
  for (int64_t w : wakes_) {
    if (w == now_) until = now_;
  }
  Advance(until - now_);
  std::erase_if(wakes_, [&](int64_t w) { return w <= now_; });
}

void FakeClock::WaitForHangUp(std::span<const int> fds, int64_t millis) {
  ++fixedWaits;
  lastFds.assign(fds.begin(), fds.end());
  // Runs before the end is worked out, so a wake added by the hook can still shorten this wait.
  if (duringFixedWait) duringFixedWait();
  int64_t until = now_ + std::max<int64_t>(millis, 0);
  for (int64_t w : wakes_) {
    if (w > now_ && w < until) until = w;
  }
  Advance(until - now_);
  std::erase_if(wakes_, [&](int64_t w) { return w <= now_; });
}

int FakeKeyboard::ReadKey() {
  // 0 means no key is due yet, even if later ones are queued.
  if (!Ready()) return 0;
  const int key = keys_.front().second;
  keys_.pop_front();
  return key;
}

void FakeKeyboard::Type(std::string_view text) {
  for (char c : text) Press(static_cast<uint8_t>(c));
}

void FakeKeyboard::PressAt(int64_t at, int key) {
  // Keep the queue in time order; equal times keep the order pressed.
  auto pos = std::upper_bound(keys_.begin(), keys_.end(), at,
                              [](int64_t t, const auto& entry) { return t < entry.first; });
  keys_.insert(pos, {at, key});
  clock_.AddWake(at);
}

void FakeKeyboard::PressAfter(int64_t delayMillis, int key) {
  PressAt(clock_.LocalMillis() + delayMillis, key);
}

bool FakeKeyboard::Ready() const {
  return !keys_.empty() && keys_.front().first <= clock_.LocalMillis();
}
