#include "game/scoreboards.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/display.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/game_io.h"
#include "game/player_file.h"
#include "game/wrestler_record.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/record_file.h"

namespace {

constexpr int kRowsPerPage = 22;
constexpr size_t kNameWidth = 50;
constexpr size_t kLineWidth = 54;          // name 1-50, Score 51-54, then CR LF
constexpr int32_t kRecordsPerRead = 1000;  // 180,000 bytes of player.dat under one lock
constexpr size_t kWriteBlock = 65536;      // scores.fmt handed over in pieces of about this
// A long board is put in order a window of rows at a time: a small first one, so the first
// pages need not wait for the whole file, then larger ones up to 4 MB of rows.
constexpr size_t kFirstWindowRows = 1024;
constexpr size_t kMaxWindowRows = size_t{1} << 19;
constexpr size_t kScoreValues = 65536;  // every 16-bit score

// One row of the first board in 8 bytes: where its line of scores.fmt starts, how many of the
// name's 50 characters the line has, and the score. The names stay in the file until shown.
struct BoardRow {
  int64_t offset : 40;
  int64_t nameLength : 8;
  int64_t value : 16;
};
static_assert(sizeof(BoardRow) == 8);

size_t ValueIndex(int64_t value) {
  return static_cast<size_t>(value + 32768);
}

// scores.fmt: one 54-character line per record in record order, then an empty line; written as
// it is read, a block of records at a time. It is rebuilt before every reading, so the rename
// alone keeps it whole: no sync.
void RebuildScoresFile() {
  const int32_t count = RecordCount();
  try {
    ReplaceFileStreamed(
        kScoresFileName,
        [count](const FileSink& write) {
          std::string block;
          ForEachRecordImage(count, kRecordsPerRead, [&](const uint8_t* record) {
            const auto* text = reinterpret_cast<const char*>(record);
            block.append(text + kWrestlerNameOffset, kNameWidth).append(text + kScoreOffset, 4);
            block += "\r\n";
            if (block.size() >= kWriteBlock) {
              write(block);
              block.clear();
            }
          });
          block += "\r\n";
          write(block);
        },
        Durability::RenameOnly);
  } catch (FileFault& fault) {
    // player.dat's own faults keep its location.
    if (fault.location == 0) fault.location = kLocationScoresFile;
    throw;
  }
}

BoardRow RowOf(int64_t offset, std::string_view head, size_t length) {
  const std::string_view score = head.size() > kNameWidth ? head.substr(kNameWidth, 4) : "";
  return {offset, static_cast<int64_t>(std::min(length, kNameWidth)), Int16Value(TrimRight(score))};
}

// The first board's table is as many lines of scores.fmt as it has non-empty ones (a name
// holding CR LF splits its line), each the first 50 characters and the score of columns 51-54.
int64_t TableRows(const PositionalReader& file) {
  int64_t n = 0;
  ScanLines(file, 0, [&n](int64_t, std::string_view, size_t length) {
    n += length != 0 ? 1 : 0;
    return true;
  });
  return n;
}

// Shows the rows of a short table in the order of the partition steps; false when the caller
// left.
template <typename Show>
bool ShowShortTable(const PositionalReader& file, int64_t n, Show&& show) {
  std::vector<BoardRow> rows;
  rows.reserve(static_cast<size_t>(n));
  if (n > 0) {
    ScanLines(file, kLineWidth, [&rows, n](int64_t offset, std::string_view head, size_t length) {
      rows.push_back(RowOf(offset, head, length));
      return static_cast<int64_t>(rows.size()) < n;
    });
  }
  SortScores(rows, 1, static_cast<int32_t>(rows.size()));
  for (const BoardRow& row : rows) {
    if (!show(row)) return false;
  }
  return true;
}

// A long first board: the first n lines of scores.fmt, highest score first, equal scores in
// file order (the order of SortScores on a long table), with no more than a window of rows in
// memory. The scores are counted first; each window is then the next highest scores whose rows
// fit, put in place as a scan meets them. A score with more rows than a window is taken a
// window at a time, each scan going on after the last row taken.
struct LongBoard {
  const PositionalReader* file = nullptr;
  int64_t n = 0;
  std::vector<int64_t> left = std::vector<int64_t>(kScoreValues, 0);  // rows not yet shown
  size_t top = 0;                           // the highest score with rows left
  size_t lowest = 0;                        // the lowest score of all
  int64_t afterLine = -1, afterOffset = 0;  // top's rows up to this line (numbered from 0) shown
};

LongBoard CountScores(const PositionalReader& file, int64_t n) {
  LongBoard board{.file = &file, .n = n};
  int64_t line = 0;
  size_t lowest = kScoreValues - 1;
  ScanLines(file, kLineWidth, [&](int64_t offset, std::string_view head, size_t length) {
    const size_t v = ValueIndex(RowOf(offset, head, length).value);
    ++board.left[v];
    board.top = std::max(board.top, v);
    lowest = std::min(lowest, v);
    return ++line < n;
  });
  board.lowest = lowest;
  return board;
}

// The next room rows of the top score alone.
void TakeFromTopScore(LongBoard& board, size_t room, std::vector<BoardRow>& window) {
  int64_t line = std::max<int64_t>(board.afterLine, 0);
  ScanLines(
      *board.file, kLineWidth,
      [&](int64_t offset, std::string_view head, size_t length) {
        const BoardRow row = RowOf(offset, head, length);
        if (line > board.afterLine && ValueIndex(row.value) == board.top) {
          window.push_back(row);
          board.afterLine = line;
          board.afterOffset = offset;
        }
        return ++line < board.n && window.size() < room;
      },
      board.afterOffset);
  // Short only where the file changed under the board (rewritten in place): the score is done.
  board.left[board.top] =
      window.size() < room ? 0 : board.left[board.top] - static_cast<int64_t>(room);
}

// All rows left of the scores from top down to as low as fits in room, each score's rows from
// its slot on (slot[0] for top).
void TakeTopScores(LongBoard& board, size_t room, std::vector<BoardRow>& window) {
  const size_t top = board.top;
  size_t bottom = top, total = static_cast<size_t>(board.left[top]);
  std::vector<size_t> slot{0};
  while (bottom > board.lowest && total + static_cast<size_t>(board.left[bottom - 1]) <= room) {
    --bottom;
    slot.push_back(total);
    total += static_cast<size_t>(board.left[bottom]);
  }
  // A row left unfilled (the file changed under the board) is marked and not shown.
  window.assign(total, BoardRow{0, -1, 0});
  size_t placed = 0;
  int64_t line = 0;
  ScanLines(*board.file, kLineWidth, [&](int64_t offset, std::string_view head, size_t length) {
    const BoardRow row = RowOf(offset, head, length);
    const size_t v = ValueIndex(row.value);
    if (v >= bottom && v <= top && (v != top || line > board.afterLine) && slot[top - v] < total) {
      window[slot[top - v]++] = row;
      ++placed;
    }
    return ++line < board.n && placed < total;
  });
  for (size_t v = bottom; v <= top; ++v) board.left[v] = 0;
}

template <typename Show>
void ShowLongTable(const PositionalReader& file, int64_t n, Show&& show) {
  LongBoard board = CountScores(file, n);
  std::vector<BoardRow> window;
  for (size_t room = kFirstWindowRows;; room = std::min(room * 2, kMaxWindowRows)) {
    while (board.left[board.top] == 0) {
      if (board.top == board.lowest) return;
      --board.top;
      board.afterLine = -1;
      board.afterOffset = 0;
    }
    window.clear();
    if (board.left[board.top] >= static_cast<int64_t>(room)) {
      TakeFromTopScore(board, room, window);
    } else {
      TakeTopScores(board, room, window);
    }
    for (const BoardRow& row : window) {
      if (row.nameLength >= 0 && !show(row)) return;
    }
  }
}

std::string NameOf(const PositionalReader& file, const BoardRow& row) {
  std::string name(static_cast<size_t>(row.nameLength), '\0');
  name.resize(file.ReadAt(name.data(), name.size(), row.offset));
  return name;
}

// Counts the rows of one board; after every 22nd, the continue-or-exit prompt, where "E"
// leaves the board (a long board need not be paged to its end).
class Pager {
 public:
  // false once the caller has left.
  bool RowShown() {
    if (++rows_ < kRowsPerPage) return true;
    rows_ = 0;
    ContinueOrExitPrompt();
    return UpperCase(doorSession.input.lastInput) != "E";
  }

 private:
  int rows_ = 0;
};

}  // namespace

void ShowScoreboards() {
  doorSession.node.activity = "scoreboards";
  RebuildScoresFile();

  ClearScreen(0);
  ShowLine("  Wrestler                                       SCORE", 14);
  ShowLine(" " + std::string(70, '-'), 8);
  bool shownToTheEnd = true;
  {
    // Held open through the board: a node rebuilding scores.fmt meanwhile renames a new file
    // over it, and this one still reads the lines it counted.
    const PositionalReader file(ResolvePath(kScoresFileName), kScoresFileName, kLocationScoresFile);
    const int64_t n = TableRows(file);
    Pager first;
    auto show = [&file, &first](const BoardRow& row) {
      ShowLine(NameOf(file, row), 3, 0);
      ShowLine(NumberText(row.value), 11);
      return first.RowShown();
    };
    if (n <= kStepsOrderLimit) {
      shownToTheEnd = ShowShortTable(file, n, show);
    } else {
      shownToTheEnd = false;
      ShowLongTable(file, n, [&show, &shownToTheEnd](const BoardRow& row) {
        return shownToTheEnd = show(row);
      });
    }
  }
  if (shownToTheEnd) ContinuePrompt();

  ClearScreen(0);
  ShowLine("  NAME                                           WINS LOSS", 11);
  ShowLine(std::string(74, '='), 8);
  NewLines(1);
  Pager second;
  bool listedToTheEnd = true;
  ForEachRecordWhile(RecordCount(), kRecordsPerRead, [&](int32_t, const WrestlerRecord& record) {
    ShowLine(FixedField(record.WrestlerName, kNameWidth), 14, 0);
    ShowLine(FixedField(record.Wins, 4), 14, 0);
    ShowLine(FixedField(record.Losses, 4), 14);
    return listedToTheEnd = second.RowShown();
  });
  if (listedToTheEnd) ContinuePrompt();
}
