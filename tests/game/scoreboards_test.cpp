#include "game/scoreboards.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/game/match_fixture.h"

namespace {

// A named entry, so a test can see where each one went.
struct ScoreEntry {
  std::string name;
  int16_t value = 0;
};

// The board's partition steps word for word, recursion and rescans included.
void ReferenceSort(std::vector<ScoreEntry>& t, int low, int high) {
  auto v = [&t](int k) { return t[static_cast<size_t>(k - 1)].value; };
  auto swap = [&t](int a, int b) {
    std::swap(t[static_cast<size_t>(a - 1)], t[static_cast<size_t>(b - 1)]);
  };
  if (low >= high) return;
  if (high - low == 1) {
    if (v(low) < v(high)) swap(low, high);
    return;
  }
  swap(low, high);
  const int d = v(high);
  int i = 0, j = 0;
  do {
    i = low;
    j = high;
    while (i < j && v(i) >= d) ++i;
    while (j > i && v(j) <= d) --j;
    if (i < j) swap(i, j);
  } while (i < j);
  swap(i, high);
  if (i - low < high - i) {
    ReferenceSort(t, low, i - 1);
    ReferenceSort(t, i + 1, high);
  } else {
    ReferenceSort(t, i + 1, high);
    ReferenceSort(t, low, i - 1);
  }
}

std::vector<ScoreEntry> Entries(const std::vector<int>& scores) {
  std::vector<ScoreEntry> t;
  for (size_t k = 0; k < scores.size(); ++k) {
    t.push_back({"W" + std::to_string(k + 1), static_cast<int16_t>(scores[k])});
  }
  return t;
}

std::string Names(const std::vector<ScoreEntry>& t) {
  std::string out;
  for (const ScoreEntry& e : t) out += (out.empty() ? "" : " ") + e.name;
  return out;
}

TEST(SortScores, MatchesTheStepsOnRandomTables) {
  std::mt19937 gen(20261222);
  for (int round = 0; round < 400; ++round) {
    const int n = std::uniform_int_distribution<int>(0, round < 300 ? 40 : 600)(gen);
    const int spread = std::uniform_int_distribution<int>(0, 12)(gen);
    std::vector<int> scores(static_cast<size_t>(n));
    for (int& s : scores) s = std::uniform_int_distribution<int>(-spread, spread)(gen);
    std::vector<ScoreEntry> ours = Entries(scores), reference = Entries(scores);
    SortScores(ours, 1, n);
    ReferenceSort(reference, 1, n);
    ASSERT_EQ(Names(ours), Names(reference)) << "round " << round << ", " << n << " entries";
  }
}

TEST(SortScores, SortsASubRangeOnly) {
  std::vector<ScoreEntry> t = Entries({9, 1, 3, 2, 0});
  SortScores(t, 2, 4);
  EXPECT_EQ(Names(t), "W1 W3 W4 W2 W5");
}

TEST(SortScores, ThousandsOfEqualScoresNeedNoDeepStack) {
  struct Case {
    int n;
    int oddOneAt;  // an entry of score 1 among the zeros, -1 for none
    bool compare;  // the recursive reference itself would go n calls deep
  };
  for (const Case& c : {Case{3000, -1, true}, Case{3000, 1500, true}, Case{20000, -1, false},
                        Case{20000, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.n << " entries, odd one at " << c.oddOneAt);
    std::vector<ScoreEntry> t = Entries(std::vector<int>(static_cast<size_t>(c.n), 0));
    if (c.oddOneAt >= 0) t[static_cast<size_t>(c.oddOneAt)].value = 1;
    std::vector<ScoreEntry> reference = t;
    SortScores(t, 1, c.n);
    if (c.compare) {
      ReferenceSort(reference, 1, c.n);
      EXPECT_EQ(Names(t), Names(reference));
    }
    EXPECT_EQ(t[0].value, c.oddOneAt >= 0 ? 1 : 0);
    std::vector<std::string> names;
    names.reserve(t.size());
    for (const ScoreEntry& e : t) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "an entry was lost";
  }
}

class ScoreboardsTest : public MatchTest {
 protected:
  void Wrestlers(const std::vector<std::pair<std::string, std::string>>& nameAndScore) {
    std::vector<WrestlerRecord> all;
    for (const auto& [name, score] : nameAndScore) {
      WrestlerRecord r = MakeWrestler("OWNER", name);
      r.Score = score;
      all.push_back(r);
    }
    WritePlayers(all);
  }
};

TEST_F(ScoreboardsTest, TheFreshFileGivesTwoLinesAndAnEmptyOne) {
  WrestlerRecord bullet = MakeWrestler("DUMMY1", "The Bullet");
  WrestlerRecord heart = MakeWrestler("DUMMY2", "Universal Heart Throb");
  WritePlayers({bullet, heart});
  UseSnapshots();
  AnswersOverTime({"\r", "\r"});
  ShowScoreboards();
  const std::string name1 = FixedField("The Bullet", 50),
                    name2 = FixedField("Universal Heart Throb", 50);
  EXPECT_EQ(ReadWholeFile("scores.fmt").value_or("missing"),
            name1 + "0   \r\n" + name2 + "0   \r\n\r\n");
  ASSERT_GE(snapshots.shots.size(), 2u);
  const LocalConsole& first = snapshots.shots[0].console;
  EXPECT_EQ(RowOf(first, 1), "  Wrestler                                       SCORE");
  EXPECT_EQ(RowOf(first, 2), " " + std::string(70, '-'));
  EXPECT_EQ(RowOf(first, 3), name1 + " 0");
  EXPECT_EQ(RowOf(first, 4), name2 + " 0");
  EXPECT_EQ(first.At(3, 1).attr & 0x0F, 3);
  EXPECT_EQ(first.At(3, 52).attr & 0x0F, 11);
  EXPECT_NE(snapshots.shots[0].sent.find(name2 + "\x1b"), std::string::npos);
  const LocalConsole& second = snapshots.shots[1].console;
  EXPECT_EQ(RowOf(second, 1), "  NAME                                           WINS LOSS");
  EXPECT_EQ(RowOf(second, 2), std::string(74, '='));
  EXPECT_EQ(RowOf(second, 3), "");
  EXPECT_EQ(RowOf(second, 4), name1 + "0   0");
  EXPECT_EQ(second.At(4, 1).attr & 0x0F, 14);
}

TEST_F(ScoreboardsTest, TheFirstBoardRanksByScoreAndKeepsTheStepsOrderForEqualScores) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> file;
    std::vector<std::string> board;
  };
  const Case cases[] = {
      {{{"A", " 1"}, {"B", " 3"}, {"C", " 2"}}, {"B", " 3", "C", " 2", "A", " 1"}},
      {{{"A", " 0"}, {"B", " 5"}, {"C", "0"}}, {"B", " 5", "C", " 0", "A", " 0"}},
      {{{"A", " 2"}, {"B", " 2"}}, {"A", " 2", "B", " 2"}},
      {{{"A", "-4"}, {"B", " 1"}}, {"B", " 1", "A", "-4"}},
  };
  for (const Case& c : cases) {
    Wrestlers(c.file);
    UseSnapshots();
    snapshots.shots.clear();
    AnswersOverTime({"\r", "\r"});
    ShowScoreboards();
    ASSERT_GE(snapshots.shots.size(), 1u);
    for (size_t k = 0; k < c.board.size() / 2; ++k) {
      EXPECT_EQ(RowOf(snapshots.shots[0].console, static_cast<int>(3 + k)),
                FixedField(c.board[2 * k], 50) + c.board[2 * k + 1])
          << c.file.size() << " entries, row " << k + 1;
    }
  }
}

TEST_F(ScoreboardsTest, EachBoardPausesAfterTwentyTwoRowsAndLosesNoneBeyondTwoHundred) {
  for (int n : {23, 22, 250}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<std::string, std::string>> file;
    for (int k = 1; k <= n; ++k) file.push_back({"Wrestler " + std::to_string(k), CounterText(k)});
    Wrestlers(file);
    UseSnapshots();
    snapshots.shots.clear();
    std::vector<std::string> enters(static_cast<size_t>(2 * (n / 22) + 2), "\r");
    AnswersOverTime(enters);
    ShowScoreboards();
    EXPECT_TRUE(keyboard.Empty());
    ASSERT_EQ(snapshots.shots.size(), enters.size());
    // The first pause comes after the 22 highest: the 22nd is on view, the 23rd is not yet.
    const std::string page = snapshots.shots[0].sent;
    const auto row = [](int k) { return FixedField("Wrestler " + std::to_string(k), 50); };
    EXPECT_NE(page.find(row(n) + "\x1b"), std::string::npos);
    EXPECT_NE(page.find(row(n - 21) + "\x1b"), std::string::npos);
    if (n > 22) {
      EXPECT_EQ(page.find(row(n - 22) + "\x1b"), std::string::npos);
    }
    const LocalConsole& screen = snapshots.shots[0].console;
    EXPECT_EQ(RowOf(screen, 21), row(n - 21) + NumberText(n - 21)) << "the 22nd row is on view";
    const std::string all = snapshots.shots[enters.size() / 2 - 1].sent;
    for (int k = 1; k <= n; ++k) {
      EXPECT_NE(all.find(FixedField("Wrestler " + std::to_string(k), 50) + "\x1b"),
                std::string::npos)
          << "wrestler " << k << " missing from the first board";
    }
  }
}

// scores.fmt is read back line by line: a name holding CR LF splits its line, and the table
// takes as many lines as there are non-empty ones, an empty line among them.
TEST_F(ScoreboardsTest, NamesThatBreakTheirLinesAreReadBackAsLines) {
  const struct {
    std::vector<std::pair<std::string, std::string>> file;
    std::vector<std::string> board;  // the first board's rows as the console shows them
  } cases[] = {
      // "Way", its blanks and the score make a line of 48: all name, scored 0.
      {{{"A", " 2"}, {"Half\r\nWay", " 5"}, {"C", " 1"}},
       {FixedField("A", 50) + " 2", FixedField("C", 50) + " 1",
        "Way" + std::string(41, ' ') + " 5   0", "Half 0"}},
      // Two non-empty lines: the empty first one and "Zed"'s; B's is left out.
      {{{"\r\nZed", " 3"}, {"B", " 1"}}, {" 0", "Zed" + std::string(45, ' ') + " 3 0"}},
      // A CR alone stays in the name; the console returns to the start of the row there.
      {{{"Cr\rInside", "-1"}, {"D", " 0"}},
       {FixedField("D", 50) + " 0", "Inside" + std::string(44, ' ') + "-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Visible(c.file[0].first));
    Wrestlers(c.file);
    UseSnapshots();
    snapshots.shots.clear();
    AnswersOverTime({"\r", "\r"});
    ShowScoreboards();
    ASSERT_GE(snapshots.shots.size(), 1u);
    std::string rows;
    for (int row = 3; row < 3 + static_cast<int>(c.board.size()) + 1; ++row) {
      rows += RowOf(snapshots.shots[0].console, row) + "|";
    }
    std::string expected;
    for (const std::string& row : c.board) expected += TrimRight(row) + "|";
    EXPECT_EQ(rows, expected + "|");
  }
}

TEST_F(ScoreboardsTest, AScoresFileThatCannotBeWrittenIsAFault) {
  Wrestlers({{"A", " 1"}});
  ASSERT_EQ(mkdir("scores.fmt", 0755), 0);
  keyboard.Type("\r\r");
  try {
    ShowScoreboards();
    ADD_FAILURE() << "no fault";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.location, kLocationScoresFile);
    EXPECT_NE(fault.errorNumber, 0);
  }
}

}  // namespace
