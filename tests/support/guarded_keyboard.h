#pragma once
// A scripted keyboard that ends a test which keeps asking after its keys are used up: a screen
// that repeats for ever on time-out answers throws OutOfKeys instead of hanging the test.
#include "platform/terminal.h"
#include "tests/support/fakes.h"

struct OutOfKeys {};

class GuardedKeyboard final : public Keyboard {
 public:
  explicit GuardedKeyboard(FakeKeyboard& keys, FakeClock& clock, int64_t allowedMillis = 3600000)
      : keys_(keys), clock_(clock), deadline_(clock.LocalMillis() + allowedMillis) {}
  int ReadKey() override {
    const int key = keys_.ReadKey();
    if (key == 0 && keys_.Empty() && clock_.LocalMillis() > deadline_) throw OutOfKeys{};
    return key;
  }
  int PollFd() const override { return -1; }

 private:
  FakeKeyboard& keys_;
  FakeClock& clock_;
  int64_t deadline_;
};
