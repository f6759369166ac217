#include "game/scoreboards.h"

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "door/display.h"
#include "door/prompts.h"
#include "game/game_io.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

constexpr int kRowsPerPage = 22;
constexpr size_t kNameWidth = 50;
constexpr size_t kLineWidth = 54;  // name 1-50, Score 51-54, then CR LF

// The score table lives for the whole run, overwritten at each viewing; it grows as needed.
std::vector<ScoreEntry> scoreTable;

// scores.fmt: one 54-character line per record in record order, then an empty line.
void RebuildScoresFile() {
  std::string text;
  const std::vector<WrestlerRecord> records = ReadAllRecords();
  text.reserve(records.size() * (kLineWidth + 2) + 2);
  for (const WrestlerRecord& record : records) {
    text += FixedField(record.WrestlerName, kNameWidth) + FixedField(record.Score, 4) + "\r\n";
  }
  text += "\r\n";
  try {
    ReplaceFileContents(kScoresFileName, text);
  } catch (FileFault& fault) {
    fault.location = kScoresFileLocation;
    throw;
  }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void ReadScoreTable() {
  const std::optional<std::string> text = ReadWholeFile(kScoresFileName);
  if (!text) ThrowFileFault(errno != 0 ? errno : ENOENT, "read scores.fmt", kScoresFileLocation);
  const std::vector<std::string_view> lines = SplitLines(*text);
  size_t n = 0;
  for (std::string_view line : lines) n += line.empty() ? 0 : 1;
  scoreTable.clear();
  for (size_t i = 0; i < n; ++i) {
    const std::string_view line = lines[i];
    const std::string_view score = line.size() > kNameWidth ? line.substr(kNameWidth, 4) : "";
    scoreTable.push_back({std::string(line.substr(0, kNameWidth)), Int16Value(TrimRight(score))});
  }
}

// Counts the rows of one board and shows the continue prompt after every 22nd.
class Pager {
 public:
  void RowShown() {
    if (++rows_ == kRowsPerPage) {
      ContinuePrompt();
      rows_ = 0;
    }
  }

 private:
  int rows_ = 0;
};

void SwapEntries(std::vector<ScoreEntry>& t, int32_t a, int32_t b) {
  std::swap(t[static_cast<size_t>(a - 1)], t[static_cast<size_t>(b - 1)]);
}

}  // namespace

// The partition steps of the board: the first entry of a range is swapped to its end and is
// the dividing value d; entries >= d gather on the left, <= d on the right; the smaller side
// is sorted first. The scans go on from where they stopped, which gives exactly the swaps of
// rescanning from both ends each round (the entries already passed cannot stop a scan). A
// range of one value only is done directly: each level would swap its ends and go on with all
// but the last entry. Ranges wait on an explicit stack, popped in the recursive order.
void SortScores(std::vector<ScoreEntry>& t, int32_t low, int32_t high) {
  auto v = [&t](int32_t k) { return t[static_cast<size_t>(k - 1)].value; };
  std::vector<std::pair<int32_t, int32_t>> pending{{low, high}};
  while (!pending.empty()) {
    const auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    if (hi - lo == 1) {
      if (v(lo) < v(hi)) SwapEntries(t, lo, hi);
      continue;
    }
    bool oneValue = true;
    for (int32_t k = lo + 1; k <= hi && oneValue; ++k) oneValue = v(k) == v(lo);
    if (oneValue) {
      for (int32_t h = hi; h >= lo + 2; --h) SwapEntries(t, lo, h);
      continue;
    }
    SwapEntries(t, lo, hi);
    const int16_t d = v(hi);
    int32_t i = lo, j = hi;
    for (;;) {
      while (i < j && v(i) >= d) ++i;
      while (j > i && v(j) <= d) --j;
      if (i >= j) break;
      SwapEntries(t, i, j);
    }
    SwapEntries(t, i, hi);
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

void ShowScoreboards() {
  RebuildScoresFile();

  ClearScreen(0);
  ShowLine("  Wrestler                                       SCORE", 14);
  ShowLine(" " + std::string(70, '-'), 8);
  ReadScoreTable();
  const int32_t n = static_cast<int32_t>(scoreTable.size());
  SortScores(scoreTable, 1, n);
  Pager first;
  for (const ScoreEntry& entry : scoreTable) {
    ShowLine(entry.name, 3, 0);
    ShowLine(NumberText(entry.value), 11);
    first.RowShown();
  }
  ContinuePrompt();

  ClearScreen(0);
  ShowLine("  NAME                                           WINS LOSS", 11);
  ShowLine(std::string(74, '='), 8);
  NewLines(1);
  Pager second;
  for (const WrestlerRecord& record : ReadAllRecords()) {
    ShowLine(FixedField(record.WrestlerName, kNameWidth), 14, 0);
    ShowLine(FixedField(record.Wins, 4), 14, 0);
    ShowLine(FixedField(record.Losses, 4), 14);
    second.RowShown();
  }
  ContinuePrompt();
}
