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

namespace scores_detail {

template <typename Entry>
int32_t ScoreAt(const std::vector<Entry>& t, int32_t k) {
  return t[static_cast<size_t>(k - 1)].value;
}

template <typename Entry>
void SwapEntries(std::vector<Entry>& t, int32_t a, int32_t b) {
  std::swap(t[static_cast<size_t>(a - 1)], t[static_cast<size_t>(b - 1)]);
}

// A range the steps finish without dividing it: two entries, or entries of one value only.
// False, with nothing moved, for any other range.
template <typename Entry>
bool FinishSmallRange(std::vector<Entry>& t, int32_t lo, int32_t hi) {
  if (hi - lo == 1) {
    if (ScoreAt(t, lo) < ScoreAt(t, hi)) SwapEntries(t, lo, hi);
    return true;
  }
  for (int32_t k = lo + 1; k <= hi; ++k) {
    if (ScoreAt(t, k) != ScoreAt(t, lo)) return false;
  }
  for (int32_t h = hi; h >= lo + 2; --h) SwapEntries(t, lo, h);
  return true;
}

// One dividing step over lo..hi; returns where the dividing entry ends.
template <typename Entry>
int32_t DivideRange(std::vector<Entry>& t, int32_t lo, int32_t hi) {
  SwapEntries(t, lo, hi);
  const int32_t d = ScoreAt(t, hi);
  int32_t i = lo, j = hi;
  for (;;) {
    while (i < j && ScoreAt(t, i) >= d) ++i;
    while (j > i && ScoreAt(t, j) <= d) --j;
    if (i >= j) break;
    SwapEntries(t, i, j);
  }
  SwapEntries(t, i, hi);
  return i;
}

}  // namespace scores_detail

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
template <typename Entry>
void SortScores(std::vector<Entry>& t, int32_t low, int32_t high) {
  if (high - low + 1 > kStepsOrderLimit) {
    std::stable_sort(t.begin() + (low - 1), t.begin() + high,
                     [](const Entry& a, const Entry& b) { return a.value > b.value; });
    return;
  }
  std::vector<std::pair<int32_t, int32_t>> pending{{low, high}};
  while (!pending.empty()) {
    const auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi || scores_detail::FinishSmallRange(t, lo, hi)) continue;
    const int32_t i = scores_detail::DivideRange(t, lo, hi);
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
