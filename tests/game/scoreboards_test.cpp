/*
 * Checks the ranking sort and the two boards that ShowScoreboards sends, the first by score and
 * the second with wins and losses. The sort is compared with ReferenceSort for tables up to
 * kStepsOrderLimit and with a stable sort beyond it, because the two sizes order equal scores
 * differently. The board tests write a player file, queue an answer for each prompt, run
 * ShowScoreboards, and recover the rows from the bytes sent or from console snapshots. Entries
 * named by their original position tie these together: comparing names exposes the order of ties,
 * which comparing scores would hide.
 */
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
  // Positions are one-based, as in the calls to SortScores, hence the k - 1.
  auto v = [&t](int k) { return t[static_cast<size_t>(k - 1)].value; };
  auto swap = [&t](int a, int b) {
    std::swap(t[static_cast<size_t>(a - 1)], t[static_cast<size_t>(b - 1)]);
  };
  // Also ends the recursion on empty sides, where low is high + 1, and accepts an empty table
  // called as 1 to 0.
  if (low >= high) return;
  // A pair is exchanged only when the second score is strictly higher, so two equal entries keep
  // their order here, unlike in the partition below.
  if (high - low == 1) {
    if (v(low) < v(high)) swap(low, high);
    return;
  }
  // The first entry becomes the pivot and waits at high. This exchange moves entries even when
  // their scores are equal, so the final order of ties depends on these exact steps; a tidier
  // partition would rank the scores correctly and still fail the comparison.
  swap(low, high);
  const int d = v(high);
  int i = 0, j = 0;
  do {
    // Both scans restart from the ends on every pass instead of continuing from the last exchange.
    i = low;
    j = high;
    while (i < j && v(i) >= d) ++i;
    while (j > i && v(j) <= d) --j;
    // Here v(i) is below the pivot and v(j) above it, so the exchange puts both on their proper
    // sides. When the scans meet, the loop ends.
    if (i < j) swap(i, j);
  } while (i < j);
  // Brings the pivot from high to its final place: entries before i score at least d, entries
  // after it at most d.
  swap(i, high);
  // The shorter side goes first. The sides share no entries, so the order of the two calls does
  // not affect the result.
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
    // The name records the one-based starting position, so "W3" can be traced to the third score
    // wherever it ends up.
    t.push_back({"W" + std::to_string(k + 1), static_cast<int16_t>(scores[k])});
  }
  return t;
}

int Count(const std::string& bytes, const std::string& text) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches would count too.
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
  return n;
}

std::string Names(const std::vector<ScoreEntry>& t) {
  std::string out;
  for (const ScoreEntry& e : t) out += (out.empty() ? "" : " ") + e.name;
  return out;
}

// Random tables of up to 200 entries, few distinct scores among them (one, three, ...), and the
// fixed cases of the board.
TEST(SortScores, MatchesTheStepsOnTablesUpToTwoHundred) {
  std::vector<std::vector<int>> tables = {{},     {0},     {0, 0},  {1, 3, 2},      {0, 5, 0},
                                          {2, 2}, {-2, 4}, {-4, 1}, {0, 0, 0, 0, 0}};
  // A fixed seed gives the same tables on each run, so a failing table number can be reproduced.
  std::mt19937 gen(20261222);
  for (int round = 0; round < 600; ++round) {
    const int n = std::uniform_int_distribution<int>(0, round < 300 ? 40 : kStepsOrderLimit)(gen);
    // Scores run from -spread to spread, giving at most 2 * spread + 1 distinct values: 0 makes
    // every score equal, 1 allows three. Small spreads produce the many ties on which two sorts
    // could differ.
    const int spread = std::uniform_int_distribution<int>(0, round % 2 == 0 ? 2 : 12)(gen);
    std::vector<int> scores(static_cast<size_t>(n));
    for (int& v : scores) v = std::uniform_int_distribution<int>(-spread, spread)(gen);
    tables.push_back(scores);
  }
  // The largest table that still follows the steps, with all scores equal. Each partition then
  // leaves the pivot at high and recurses on a range just one entry shorter, so this is also a
  // deep case.
  tables.emplace_back(static_cast<size_t>(kStepsOrderLimit), 0);
  for (size_t k = 0; k < tables.size(); ++k) {
    const int n = static_cast<int>(tables[k].size());
    std::vector<ScoreEntry> ours = Entries(tables[k]), reference = Entries(tables[k]);
    SortScores(ours, 1, n);
    ReferenceSort(reference, 1, n);
    ASSERT_EQ(Names(ours), Names(reference)) << "table " << k << ", " << n << " entries";
  }
}

TEST(SortScores, SortsASubRangeOnly) {
  std::vector<ScoreEntry> t = Entries({9, 1, 3, 2, 0});
  // The bounds are one-based and inclusive: 2 to 4 covers W2, W3 and W4 with scores 1, 3 and 2,
  // which come out as W3, W4, W2.
  SortScores(t, 2, 4);
  EXPECT_EQ(Names(t), "W1 W3 W4 W2 W5");
}

// Beyond 200 entries: highest first, equal scores in the order they came.
TEST(SortScores, LongerTablesKeepTheOrderOfEqualScores) {
  std::mt19937 gen(7);
  // One past the limit is the smallest table for which ties must keep their incoming order.
  for (const int n : {kStepsOrderLimit + 1, 3000, 20000}) {
    // With spread 0 all scores tie, so the expected result is the untouched table.
    for (const int spread : {0, 1, 50}) {
      std::vector<int> scores(static_cast<size_t>(n));
      for (int& v : scores) v = std::uniform_int_distribution<int>(-spread, spread)(gen);
      std::vector<ScoreEntry> t = Entries(scores), expected = Entries(scores);
      std::stable_sort(expected.begin(), expected.end(),
                       [](const ScoreEntry& a, const ScoreEntry& b) { return a.value > b.value; });
      SortScores(t, 1, n);
      EXPECT_EQ(Names(t), Names(expected)) << n << " entries, scores -" << spread << ".." << spread;
    }
  }
}

class ScoreboardsTest : public MatchTest {
 protected:
  // Replaces the player file with one record per pair, in the given order. Scores are passed as
  // stored text, so a test controls leading blanks and signs itself.
  void Wrestlers(const std::vector<std::pair<std::string, std::string>>& nameAndScore) {
    std::vector<WrestlerRecord> all;
    for (const auto& [name, score] : nameAndScore) {
      WrestlerRecord r = MakeWrestler("OWNER", name);
      r.Score = score;
      all.push_back(r);
    }
    WritePlayers(all);
  }
  // The first board's order as the caller receives it, for wrestlers "Wrestler#k" of the given
  // scores in file order: each continue prompt answered with Enter.
  std::string BoardOrderShown(const std::vector<int>& scores) {
    std::vector<std::pair<std::string, std::string>> file;
    for (size_t k = 0; k < scores.size(); ++k) {
      file.push_back({"Wrestler#" + std::to_string(k + 1), CounterText(scores[k])});
    }
    Wrestlers(file);
    // Each board pauses after every 22 rows and asks once more at its end. For 200 wrestlers that
    // is 9 pauses and a closing prompt per board, 20 Enters in all.
    const size_t pages = scores.size() / 22;
    keyboard.Type(std::string(2 * pages + 2, '\r'));
    // The line keeps everything sent since the test began, and callers run this several times, so
    // only the bytes after this point belong to the current run.
    const size_t before = line.line.Sent().size();
    ShowScoreboards();
    const std::string sent = line.line.Sent().substr(before);
    // Cut at the second board's heading, since that board repeats the same names.
    const std::string board = sent.substr(0, sent.find("WINS LOSS"));
    std::string order;
    for (size_t at = board.find("Wrestler#"); at != std::string::npos;
         at = board.find("Wrestler#", at + 1)) {
      // Skips the 9 characters of "Wrestler#" and takes the digits after it, so "Wrestler#17"
      // becomes "W17" and the result can be compared directly with Names. The "#" keeps the
      // board's own "Wrestler" heading from matching.
      const size_t digits = at + 9;
      order += (order.empty() ? "W" : " W") +
               board.substr(digits, board.find_first_not_of("0123456789", digits) - digits);
    }
    return order;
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
  // The file holds the score as text in a field of four, "0   ", while the board shows it as a
  // number with a leading place for the sign, " 0". The file ends with an empty line.
  EXPECT_EQ(ReadWholeFile("scores.fmt").value_or("missing"),
            name1 + "0   \r\n" + name2 + "0   \r\n\r\n");
  ASSERT_GE(snapshots.shots.size(), 2u);
  const LocalConsole& first = snapshots.shots[0].console;
  EXPECT_EQ(RowOf(first, 1), "  Wrestler                                       SCORE");
  EXPECT_EQ(RowOf(first, 2), " " + std::string(70, '-'));
  EXPECT_EQ(RowOf(first, 3), name1 + " 0");
  EXPECT_EQ(RowOf(first, 4), name2 + " 0");
  EXPECT_EQ(first.At(3, 1).attr & 0x0F, 3);
  // The name fills columns 1 to 50 and the sign place is column 51, so the digit stands in column
  // 52. The mask keeps the foreground colour only.
  EXPECT_EQ(first.At(3, 52).attr & 0x0F, 11);
  // An escape right after the padded name shows that its trailing blanks are really sent, which
  // the trimmed console rows could not tell.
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
  // In the second case A, B, C score 0, 5, 0. Exchanging the ends gives C, B, A with pivot 0; the
  // scan runs to the end, leaving A last, and the remaining pair C, B is swapped because 0 < 5.
  // The result is B, C, A, with C ahead of A although A came first in the file.
  const Case cases[] = {
      {{{"A", " 1"}, {"B", " 3"}, {"C", " 2"}}, {"B", " 3", "C", " 2", "A", " 1"}},
      {{{"A", " 0"}, {"B", " 5"}, {"C", "0"}}, {"B", " 5", "C", " 0", "A", " 0"}},
      {{{"A", " 2"}, {"B", " 2"}}, {"A", " 2", "B", " 2"}},
      {{{"A", "-4"}, {"B", " 1"}}, {"B", " 1", "A", "-4"}},
  };
  for (const Case& c : cases) {
    Wrestlers(c.file);
    UseSnapshots();
    // Shots pile up across cases, and shots[0] has to be the first one of this case.
    snapshots.shots.clear();
    AnswersOverTime({"\r", "\r"});
    ShowScoreboards();
    ASSERT_GE(snapshots.shots.size(), 1u);
    // The expected list alternates names and scores, two strings per row, and the rows start at 3
    // below the heading and its rule.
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
    // Scores rise with k, so the board runs backwards: wrestler n comes first and n - 21 is the
    // 22nd row.
    for (int k = 1; k <= n; ++k) file.push_back({"Wrestler " + std::to_string(k), CounterText(k)});
    Wrestlers(file);
    UseSnapshots();
    snapshots.shots.clear();
    // At exactly 22 rows the page pause still comes before the closing prompt, so 22 and 23
    // wrestlers both need 4 Enters; 250 need 24.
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
    // With 22 wrestlers there is no 23rd row to look for.
    if (n > 22) {
      EXPECT_EQ(page.find(row(n - 22) + "\x1b"), std::string::npos);
    }
    const LocalConsole& screen = snapshots.shots[0].console;
    // Below two heading lines the 22nd row would stand at 24; by the time of the prompt the screen
    // has scrolled it up to 21.
    EXPECT_EQ(RowOf(screen, 21), row(n - 21) + NumberText(n - 21)) << "the 22nd row is on view";
    // Half of the Enters belong to each board, so this is the shot at the first board's closing
    // prompt, before the second board could supply a missing name.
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
    // Reads one row more than expected; the extra "|" in the comparison requires that row to be
    // blank, so no surplus entry goes unnoticed.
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
  // A directory under the file's name makes opening it for writing fail even for root, whom
  // permission bits would not stop.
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

TEST_F(ScoreboardsTest, TheFirstBoardFollowsTheStepsOnRandomTablesUpToTwoHundred) {
  std::mt19937 gen(19);
  for (int round = 0; round < 60; ++round) {
    // The first round is pinned to the full limit, a size that random draws might never reach.
    const int n = round == 0 ? kStepsOrderLimit
                             : std::uniform_int_distribution<int>(1, kStepsOrderLimit)(gen);
    const int spread = std::uniform_int_distribution<int>(0, round % 2 == 0 ? 1 : 9)(gen);
    std::vector<int> scores(static_cast<size_t>(n));
    for (int& v : scores) v = std::uniform_int_distribution<int>(-spread, spread)(gen);
    std::vector<ScoreEntry> reference = Entries(scores);
    ReferenceSort(reference, 1, n);
    ASSERT_EQ(BoardOrderShown(scores), Names(reference))
        << "round " << round << ", " << n << " wrestlers";
  }
}

// A long board is put in order a window at a time (a score with more rows than a window taken
// in parts); the rows come out as one sort would give them.
TEST_F(ScoreboardsTest, ALongFirstBoardShowsEqualScoresInFileOrder) {
  std::mt19937 gen(23);
  // pick is anything that can be called with the generator, so both distributions and a
  // hand-written rule fit.
  const auto draw = [&gen](int n, auto pick) {
    std::vector<int> scores(static_cast<size_t>(n));
    for (int& v : scores) v = pick(gen);
    return scores;
  };
  // In "mostly zero" about one draw in 13 may differ from 0. The arithmetic is unsigned, so 1 - 2
  // wraps around and turns into -1 when stored as an int, giving scores of 1, 0 and -1.
  const std::vector<std::pair<const char*, std::vector<int>>> cases = {
      {"three scores", draw(3000, std::uniform_int_distribution<int>(-1, 1))},
      {"one score", std::vector<int>(3500, 0)},
      {"mostly zero", draw(3000, [](std::mt19937& g) { return g() % 13 == 0 ? 1 - g() % 3 : 0; })},
      {"many scores", draw(3000, std::uniform_int_distribution<int>(-999, 999))},
      {"just over", draw(kStepsOrderLimit + 1, std::uniform_int_distribution<int>(-1, 1))},
  };
  for (const auto& [what, scores] : cases) {
    SCOPED_TRACE(what);
    std::vector<ScoreEntry> expected = Entries(scores);
    // SortScores can supply the expected order because the test on longer tables has already
    // compared it with a stable sort.
    SortScores(expected, 1, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(BoardOrderShown(scores), Names(expected));
  }
}

// "E" at a board's continue-or-exit prompt leaves that board: the first for the second, the
// second for the menu, with no closing continue prompt after either.
TEST_F(ScoreboardsTest, ACallerLeavesEitherBoardAtAnyPage) {
  std::vector<std::pair<std::string, std::string>> file;
  for (int k = 1; k <= 500; ++k)
    file.push_back({"Wrestler " + std::to_string(k), CounterText(k % 3)});
  Wrestlers(file);
  // On each board Enter passes the first pause and the letter leaves at the second, so each shows
  // 44 rows. Both letter cases are tried.
  keyboard.Type("\rE\re");
  ShowScoreboards();
  EXPECT_TRUE(keyboard.Empty());
  const std::string sent = line.line.Sent();
  const size_t second = sent.find("WINS LOSS");
  ASSERT_NE(second, std::string::npos);
  const std::string first = sent.substr(0, second), rest = sent.substr(second);
  EXPECT_EQ(Count(first, "to Continue or"), 2);
  // This text also occurs inside the continue-or-exit prompt, so equal counts mean that no plain
  // continue prompt was sent.
  EXPECT_EQ(Count(first, "to Continue"), 2) << "no closing continue prompt";
  EXPECT_EQ(Count(rest, "to Continue or"), 2);
  EXPECT_EQ(Count(rest, "to Continue"), 2);
  // The second board lists wrestlers in file order, so two pages end with wrestler 44 and wrestler
  // 45 must not appear.
  EXPECT_NE(rest.find(FixedField("Wrestler 44", 50)), std::string::npos);
  EXPECT_EQ(rest.find(FixedField("Wrestler 45", 50)), std::string::npos);
}

}  // namespace
