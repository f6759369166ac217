/*
 * Plays a caller's bytes and hang-up at set times of the fake clock. Scheduling also registers a
 * wake, so a waiting door stops at that time; Release then moves what is due into the memory line
 * before each query or read.
 */
#include "tests/support/fake_line.h"

#include <algorithm>

void FakeLine::TypeAt(int64_t at, std::string_view bytes) {
  later_.emplace_back(at, std::string(bytes));
  // Stable, so bytes typed for the same time keep their order.
  std::stable_sort(later_.begin(), later_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  clock_.AddWake(at);
}

void FakeLine::TypeAfter(int64_t delayMillis, std::string_view bytes) {
  TypeAt(clock_.LocalMillis() + delayMillis, bytes);
}

void FakeLine::HangUpAt(int64_t at) {
  hangUpAt_ = at;
  clock_.AddWake(at);
}

void FakeLine::Release() {
  if (hangUpAt_ >= 0 && hangUpAt_ <= clock_.LocalMillis()) {
    line.HangUp();
    hangUpAt_ = -1;
  }
  while (!later_.empty() && later_.front().first <= clock_.LocalMillis()) {
    line.Type(later_.front().second);
    later_.pop_front();
  }
}

bool FakeLine::Ready() {
  Release();
  return line.HasInput();
}

void FakeLine::PurgeInput() {
  Release();
  line.PurgeInput();
}

int16_t FakeLine::InputWaiting() {
  Release();
  return line.InputWaiting();
}

int16_t FakeLine::ReadChar() {
  Release();
  return line.ReadChar();
}
