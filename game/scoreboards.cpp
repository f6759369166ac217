#include "game/scoreboards.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "door/display.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/game_io.h"
#include "game/player_file.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/record_file.h"

namespace {

constexpr int kRowsPerPage = 22;
constexpr size_t kNameWidth = 50;
constexpr size_t kLineWidth = 54;          // name 1-50, Score 51-54, then CR LF
constexpr int32_t kRecordsPerRead = 1000;  // 180,000 bytes of player.dat under one lock

// One row of the first board in 8 bytes: where its line of scores.fmt starts, how many of the
// name's 50 characters the line has, and the score. The names stay in the file until shown.
struct BoardRow {
  int64_t offset : 40;
  int64_t nameLength : 8;
  int64_t value : 16;
};
static_assert(sizeof(BoardRow) == 8);

// scores.fmt: one 54-character line per record in record order, then an empty line; written as
// it is read, a block of records at a time.
void RebuildScoresFile() {
  const int32_t count = RecordCount();
  try {
    ReplaceFileStreamed(kScoresFileName, [count](const FileSink& write) {
      ForEachRecord(count, kRecordsPerRead, [&write](int32_t, const WrestlerRecord& record) {
        write(FixedField(record.WrestlerName, kNameWidth) + FixedField(record.Score, 4) + "\r\n");
      });
      write("\r\n");
    });
  } catch (FileFault& fault) {
    // player.dat's own faults keep its location.
    if (fault.location == 0) fault.location = kLocationScoresFile;
    throw;
  }
}

// The first board's table: as many lines of scores.fmt as it has non-empty ones, each the
// first 50 characters and the score of columns 51-54.
std::vector<BoardRow> ReadScoreTable(const PositionalReader& file) {
  size_t n = 0;
  ScanLines(file, kLineWidth, [&n](int64_t, std::string_view, size_t length) {
    n += length != 0 ? 1 : 0;
    return true;
  });
  std::vector<BoardRow> rows;
  rows.reserve(n);
  if (n == 0) return rows;
  ScanLines(file, kLineWidth, [&rows, n](int64_t offset, std::string_view head, size_t length) {
    const std::string_view score = head.size() > kNameWidth ? head.substr(kNameWidth, 4) : "";
    rows.push_back(
        {offset, static_cast<int64_t>(std::min(length, kNameWidth)), Int16Value(TrimRight(score))});
    return rows.size() < n;
  });
  return rows;
}

std::string NameOf(const PositionalReader& file, const BoardRow& row) {
  std::string name(static_cast<size_t>(row.nameLength), '\0');
  name.resize(file.ReadAt(name.data(), name.size(), row.offset));
  return name;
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

}  // namespace

void ShowScoreboards() {
  doorSession.node.activity = "scoreboards";
  RebuildScoresFile();

  ClearScreen(0);
  ShowLine("  Wrestler                                       SCORE", 14);
  ShowLine(" " + std::string(70, '-'), 8);
  {
    // Held open through the board: a node rebuilding scores.fmt meanwhile renames a new file
    // over it, and this one still reads the lines it sorted.
    const PositionalReader file(ResolvePath(kScoresFileName), kScoresFileName, kLocationScoresFile);
    std::vector<BoardRow> rows = ReadScoreTable(file);
    SortScores(rows, 1, static_cast<int32_t>(rows.size()));
    Pager first;
    for (const BoardRow& row : rows) {
      ShowLine(NameOf(file, row), 3, 0);
      ShowLine(NumberText(row.value), 11);
      first.RowShown();
    }
  }
  ContinuePrompt();

  ClearScreen(0);
  ShowLine("  NAME                                           WINS LOSS", 11);
  ShowLine(std::string(74, '='), 8);
  NewLines(1);
  Pager second;
  ForEachRecord(RecordCount(), kRecordsPerRead, [&second](int32_t, const WrestlerRecord& record) {
    ShowLine(FixedField(record.WrestlerName, kNameWidth), 14, 0);
    ShowLine(FixedField(record.Wins, 4), 14, 0);
    ShowLine(FixedField(record.Losses, 4), 14);
    second.RowShown();
  });
  ContinuePrompt();
}
