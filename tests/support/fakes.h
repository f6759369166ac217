#pragma once
// Test doubles of the platform services. Time is an input: the fake clock moves instantly, and
// scripted keys become available at the times a test gives. The caller's line is one layer up,
// in fake_line.h.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/terminal.h"

class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t localMillis = DefaultStart()) : now_(localMillis) {}
  // 2026-12-22 10:00:00, a plain weekday morning.
  static int64_t DefaultStart();

  int64_t LocalMillis() override { return now_; }
  int64_t LocalMicros() override { return now_ * 1000 + micros_++ % 1000; }
  void WaitReadable(std::span<const int> fds, int64_t millis) override;
  // Stops at the next scheduled wake (a key, a caller's byte, a hang-up) or after millis;
  // never at once because input is ready, as the real one does not wake for the caller's bytes.
  void WaitForHangUp(std::span<const int> fds, int64_t millis) override;

  void Set(int64_t localMillis) { now_ = localMillis; }
  void SetTime(int hour, int minute, int second);  // same day
  void Advance(int64_t millis);
  // Something that becomes ready at a time (a scripted key); the wait stops there.
  void AddWake(int64_t at) { wakes_.push_back(at); }
  // Ready-now test for the wait: the doubles register what they hold.
  std::function<bool()> inputReady;
  int waits = 0;             // how many times the door waited: a spinning loop shows up here
  int fixedWaits = 0;        // the same for WaitForHangUp
  std::vector<int> lastFds;  // the descriptors the last wait of either kind watched
  // Called at each WaitForHangUp, to look at the screen while the door waits.
  std::function<void()> duringFixedWait;
  int64_t ticksAdvanced = 0;

 private:
  int64_t now_;
  int64_t micros_ = 0;
  std::vector<int64_t> wakes_;
};

class FakeKeyboard final : public Keyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}
  int ReadKey() override;
  int PollFd() const override { return -1; }
  // Keys pressed now, or at a later time.
  void Press(int key) { PressAt(clock_.LocalMillis(), key); }
  void Type(std::string_view text);
  void PressAt(int64_t at, int key);
  // Keys that arrive only after the door has waited for input (the sysop reacts to a prompt).
  void PressAfter(int64_t delayMillis, int key);
  bool Ready() const;
  bool Empty() const { return keys_.empty(); }

 private:
  FakeClock& clock_;
  std::deque<std::pair<int64_t, int>> keys_;
};

class FakeShell final : public Shell {
 public:
  void Run() override {
    ++runs;
    if (during) during();
  }
  int runs = 0;
  std::function<void()> during;
};

class CountingRenderer final : public ConsoleRenderer {
 public:
  void Present(LocalConsole& console) override {
    ++presents;
    console.MarkDrawn();
  }
  void Suspend() override { ++suspends; }
  void Resume(LocalConsole& console) override {
    ++resumes;
    console.MarkDrawn();
  }
  int presents = 0, suspends = 0, resumes = 0;
};
