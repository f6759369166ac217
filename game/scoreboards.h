#pragma once
// Both boards, scores.fmt rebuilt; returns, and the game goes to the main menu.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

void ShowScoreboards();

inline constexpr const char* kScoresFileName = "scores.fmt";

// Up to this many entries (the board's table of old) equal scores keep the order of the
// partition steps below; a longer range is sorted highest first with equal scores in the order
// they came (file order on the board), in O(n log n).
inline constexpr int32_t kStepsOrderLimit = 200;

// Sorts entries low..high (numbered from 1: entry 1 is table[0]) by their value, highest first;
// an entry moves whole.
//
// The steps: the first entry of a range is swapped to its end and is the dividing value d;
// entries >= d gather on the left, <= d on the right; the smaller side is sorted first. The
// scans go on from where they stopped, which gives exactly the swaps of rescanning from both
// ends each round (the entries already passed cannot stop a scan). A range of one value only is
// done directly: each level would swap its ends and go on with all but the last entry. Ranges
// wait on an explicit stack, popped in the recursive order. The steps take quadratic time
// where ranges start with their highest or lowest score (few distinct scores, or a file already
// in order), hence the limit.
// Over the complexity limit: the board's order is that of exactly these swaps, so the scans stay
// in one routine.
template <typename Entry>
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void SortScores(std::vector<Entry>& t, int32_t low, int32_t high) {
  if (high - low + 1 > kStepsOrderLimit) {
    std::stable_sort(t.begin() + (low - 1), t.begin() + high,
                     [](const Entry& a, const Entry& b) { return a.value > b.value; });
    return;
  }
  auto v = [&t](int32_t k) -> int32_t { return t[static_cast<size_t>(k - 1)].value; };
  auto swapEntries = [&t](int32_t a, int32_t b) {
    std::swap(t[static_cast<size_t>(a - 1)], t[static_cast<size_t>(b - 1)]);
  };
  std::vector<std::pair<int32_t, int32_t>> pending{{low, high}};
  while (!pending.empty()) {
    const auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    if (hi - lo == 1) {
      if (v(lo) < v(hi)) swapEntries(lo, hi);
      continue;
    }
    bool oneValue = true;
    for (int32_t k = lo + 1; k <= hi && oneValue; ++k) oneValue = v(k) == v(lo);
    if (oneValue) {
      for (int32_t h = hi; h >= lo + 2; --h) swapEntries(lo, h);
      continue;
    }
    swapEntries(lo, hi);
    const int32_t d = v(hi);
    int32_t i = lo, j = hi;
    for (;;) {
      while (i < j && v(i) >= d) ++i;
      while (j > i && v(j) <= d) --j;
      if (i >= j) break;
      swapEntries(i, j);
    }
    swapEntries(i, hi);
    // Pushed second, popped first.
    if (i - lo < hi - i) {
      pending.emplace_back(i + 1, hi);
      pending.emplace_back(lo, i - 1);
    } else {
      pending.emplace_back(lo, i - 1);
      pending.emplace_back(i + 1, hi);
    }
  }
}
