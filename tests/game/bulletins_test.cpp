#include "game/bulletins.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/bout_log.h"
#include "game/match_engine.h"
#include "game/scoreboards.h"
#include "platform/local_console.h"
#include "tests/game/match_fixture.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t next = text.find(end, at);
    lines.push_back(text.substr(at, next - at));
    at = next == std::string::npos ? text.size() : next + end.size();
  }
  return lines;
}

class BulletinsTest : public MatchTest {
 protected:
  // Wrestlers "W1".."Wn" with these scores, each given its wins and losses.
  void Wrestlers(const std::vector<std::pair<std::string, int>>& nameAndScore) {
    std::vector<WrestlerRecord> all;
    for (const auto& [name, score] : nameAndScore) {
      WrestlerRecord r = MakeWrestler("OWNER " + name, name);
      r.Score = CounterText(score);
      r.Wins = CounterText(score > 0 ? score : 0);
      r.Losses = CounterText(score < 0 ? -score : 0);
      all.push_back(r);
    }
    WritePlayers(all);
  }
};

// 30 wrestlers, among them a name in colour codes, accented ones (CP437 82h e acute, A4h n
// tilde) and the characters HTML gives a meaning.
std::vector<std::pair<std::string, int>> ThirtyWrestlers() {
  std::vector<std::pair<std::string, int>> all;
  for (int k = 1; k <= 27; ++k) all.push_back({"Wrestler " + std::to_string(k), (k * 7) % 11 - 5});
  all.push_back(
      {"Jos\x82 Ma\xA4"
       "ana",
       9});
  all.push_back({"Mad ~Max~ & <Crew>", 8});
  all.push_back({"Ren\x82\"e\"", -9});
  return all;
}

// The first page of scores.ans, drawn as the caller's terminal draws it, is the caller's first
// board as his screen first holds it, cell for cell.
TEST_F(BulletinsTest, TheAnsiScoresPageIsTheCallersFirstBoardCellForCell) {
  Wrestlers(ThirtyWrestlers());
  keyboard.Type("\r\r\r\r");
  const size_t before = line.line.Sent().size();
  ShowScoreboards();
  const std::string sent = line.line.Sent().substr(before);
  // The caller's screen once its 23 rows are full (the heading, the rule, 21 wrestlers), before
  // the next row scrolls it; on his whole 25 rows, not the console's 23 above its status rows.
  size_t cut = 0;
  for (int k = 0; k < 23; ++k) cut = sent.find("\r\n", cut) + 2;
  LocalConsole caller;
  caller.SetScrollRegion(1, 25);
  caller.Write(sent.substr(0, cut));

  WriteBulletins("bulletins", {});
  LocalConsole bulletin;
  bulletin.SetScrollRegion(1, 25);
  const std::string ans = ReadFile("bulletins/scores.ans");
  // The page ends where the board's pager takes over: 23 lines.
  const std::vector<std::string> lines = Lines(ans, "\r\n");
  std::string firstPage;
  for (size_t k = 0; k < 23; ++k) firstPage += lines[k] + "\r\n";
  bulletin.Write(firstPage);
  for (int row = 1; row <= 23; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(bulletin.RowText(row), caller.RowText(row));
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(bulletin.At(row, col), caller.At(row, col)) << "column " << col;
    }
  }
  EXPECT_EQ(bulletin.RowText(3).substr(0, 52), FixedField("Jos\x82 Ma\xA4"
                                                          "ana",
                                                          50) +
                                                   " 9");
}

// On a short table the partition steps decide the order of equal scores, on a long one file
// order does: the bulletin lists every wrestler in the order the caller's board shows them.
TEST_F(BulletinsTest, TheScoresAreInTheBoardsOrderShortAndLong) {
  for (const int n : {40, 250}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<std::string, int>> all;
    for (int k = 1; k <= n; ++k) all.push_back({"W" + std::to_string(k) + "#", k % 3 - 1});
    Wrestlers(all);
    keyboard.Type(std::string(static_cast<size_t>(2 * n / 22 + 4), '\r'));
    const size_t before = line.line.Sent().size();
    ShowScoreboards();
    const std::string sent = line.line.Sent().substr(before);
    auto order = [](const std::string& text) {
      std::string names;
      for (size_t at = text.find('W'); at != std::string::npos; at = text.find('W', at + 1)) {
        const size_t end = text.find('#', at);
        if (end != std::string::npos && end - at <= 4) names += text.substr(at, end - at) + " ";
      }
      return names;
    };
    WriteBulletins("bulletins", {});
    const std::string shown = order(sent.substr(0, sent.find("WINS LOSS")));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), ' '), n);
    EXPECT_EQ(order(ReadFile("bulletins/scores.txt")), shown);
    EXPECT_EQ(order(ReadFile("bulletins/scores.ans")), shown);
  }
}

// Every text form pages by 23 lines with the heading on top of each page; the plain ones have
// the names without their colour codes, .asc in CP437 and .txt in UTF-8.
TEST_F(BulletinsTest, TheTextFormsPageByTwentyThreeLinesInTheirCodePage) {
  Wrestlers(ThirtyWrestlers());
  WriteBulletins("bulletins", {});
  const std::vector<std::string> asc = Lines(ReadFile("bulletins/scores.asc"), "\r\n");
  const std::vector<std::string> txt = Lines(ReadFile("bulletins/scores.txt"), "\n");
  ASSERT_EQ(asc.size(), 2 * 2 + 30u);
  ASSERT_EQ(txt.size(), asc.size());
  for (size_t page : {0u, 23u}) {
    EXPECT_EQ(asc[page], "  Wrestler                                       SCORE");
    EXPECT_EQ(asc[page + 1], " " + std::string(70, '-'));
  }
  EXPECT_EQ(asc[2], FixedField("Jos\x82 Ma\xA4"
                               "ana",
                               50) +
                        " 9");
  EXPECT_EQ(txt[2],
            "Jos\xC3\xA9 Ma\xC3\xB1"
            "ana" +
                std::string(39, ' ') + " 9");
  // The plain copy is what a caller without colour sees: the name's own width is lost with its
  // codes, as on his screen.
  EXPECT_EQ(asc[3], "Mad Max & <Crew>" + std::string(32, ' ') + " 8");
  EXPECT_EQ(asc.back(), FixedField("Ren\x82\"e\"", 50) + "-9");
  EXPECT_EQ(txt.back().find("Ren\xC3\xA9\"e\""), 0u);

  // Three heading lines (the heading, the rule, an empty line) leave 20 rows a page.
  const std::vector<std::string> winloss = Lines(ReadFile("bulletins/winloss.asc"), "\r\n");
  ASSERT_EQ(winloss.size(), 2 * 3 + 30u);
  EXPECT_EQ(winloss[0], "  NAME                                           WINS LOSS");
  EXPECT_EQ(winloss[1], std::string(74, '='));
  EXPECT_EQ(winloss[2], "");
  EXPECT_EQ(winloss[3], FixedField("Wrestler 1", 50) + CounterText(2) + CounterText(0));
  EXPECT_EQ(winloss[23], winloss[0]);
  EXPECT_EQ(winloss[26], FixedField("Wrestler 21", 50) + CounterText(0) + CounterText(1));
}

TEST_F(BulletinsTest, TheLastBoutsShowOnePageOfTheBoutsGiven) {
  Wrestlers({{"Rex", 1}, {"The Bullet", -1}});
  WriteBulletins("bulletins", {});
  EXPECT_EQ(Lines(ReadFile("bulletins/bouts.txt"), "\n"),
            (std::vector<std::string>{"  When            Node  Bout", " " + std::string(70, '-'),
                                      "No bouts yet."}));
  EXPECT_NE(ReadFile("bulletins/bouts.html").find("<p>No bouts yet.</p>"), std::string::npos);

  std::vector<BoutSummary> bouts(30, {"12-26-26 04:33", 2, "Rex", "The Bullet", "Rex"});
  bouts[1] = {"12-26-26 04:30", 12, "Jos\x82", "Rex", ""};
  bouts[2] = {"12-25-26 23:59", 1, "The Bullet", "Rex", "Rex"};
  WriteBulletins("bulletins", {"", bouts});
  const std::vector<std::string> lines = Lines(ReadFile("bulletins/bouts.txt"), "\n");
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(lines[2], "  12-26-26 04:33     2  Rex beat The Bullet");
  EXPECT_EQ(lines[3], "  12-26-26 04:30    12  Jos\xC3\xA9 and Rex: no winner");
  EXPECT_EQ(lines[4], "  12-25-26 23:59     1  Rex beat The Bullet");
  const std::string html = ReadFile("bulletins/bouts.html");
  EXPECT_NE(html.find("<tr><td>12-26-26 04:30</td><td class=\"n\"> 12</td><td>Jos\xC3\xA9 and Rex: "
                      "no winner</td></tr>"),
            std::string::npos);
}

// The last bouts come from the bout log, newest first, with the winner by name.
TEST_F(BulletinsTest, TheLastBoutsAreTheBoutLogsNewest) {
  EXPECT_TRUE(LatestBouts().empty()) << "no log yet";
  const auto bout = [](int64_t millis, int16_t node, BoutWinner winner) {
    BoutRecord b;
    b.localMillis = millis;
    b.node = node;
    b.callerOwner = "ANN";
    b.opponentOwner = "BOB";
    b.winner = winner;
    b.caller = MakeWrestler("ANN", "Jos\x82");
    b.opponent = MakeWrestler("BOB", "Rex");
    return b;
  };
  AppendBout(bout(1'800'000'000'000, 2, BoutWinner::Caller), 100);
  AppendBout(bout(1'800'000'060'000, 3, BoutWinner::Opponent), 100);
  AppendBout(bout(1'800'000'120'000, 4, BoutWinner::None), 100);
  const std::vector<BoutSummary> bouts = LatestBouts();
  ASSERT_EQ(bouts.size(), 3u);
  EXPECT_EQ((std::vector<int16_t>{bouts[0].node, bouts[1].node, bouts[2].node}),
            (std::vector<int16_t>{4, 3, 2}));
  EXPECT_EQ(bouts[0].winner, "");
  EXPECT_EQ(bouts[1].winner, "Rex");
  EXPECT_EQ(bouts[2].winner, "Jos\x82");
  EXPECT_EQ(bouts[2].first, "Jos\x82");
  EXPECT_EQ(bouts[2].second, "Rex");
  EXPECT_EQ(bouts[2].when.size(), 14u) << bouts[2].when;  // MM-DD-YY HH:MM
}

// One page a board, UTF-8, the board's name in the title, nothing that runs or is fetched.
TEST_F(BulletinsTest, TheWebPagesStandAloneWithTheirTextEscaped) {
  Wrestlers(ThirtyWrestlers());
  WriteBulletins("bulletins", {"Night Owl & Co", {}});
  for (const char* board : kBulletinBoards) {
    SCOPED_TRACE(board);
    const std::string html = ReadFile(std::string("bulletins/") + board + ".html");
    EXPECT_EQ(html.find("<!DOCTYPE html>"), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("name=\"viewport\""), std::string::npos);
    EXPECT_NE(html.find("<title>Night Owl &amp; Co: "), std::string::npos);
    for (const char* never : {"<script", "src=", "href=", "http", "@import", "url("}) {
      EXPECT_EQ(html.find(never), std::string::npos) << never;
    }
  }
  const std::string scores = ReadFile("bulletins/scores.html");
  EXPECT_NE(scores.find("<td>Mad Max &amp; &lt;Crew&gt;</td>"), std::string::npos);
  EXPECT_NE(scores.find("<td>Ren\xC3\xA9&quot;e&quot;</td>"), std::string::npos);
  EXPECT_LT(scores.find("Jos\xC3\xA9"), scores.find("Mad Max"));
}

// Pinfall records the result and makes the bulletins due; the session's end writes them once.
// Turned off, or in a folder that cannot be made, nothing else changes.
TEST_F(BulletinsTest, AMatchMakesThemDueForTheSessionsEndUnlessTurnedOff) {
  Wrestlers({{"The Bullet", 0}, {"Heart Throb", 0}, {"Rex", 0}});
  Players(3, 1, "Rex", "The Bullet");
  matchState.OpponentStrength = 0;
  matchState.CallerStrength = 50;
  WriteDueBulletins();
  EXPECT_FALSE(Exists("bulletins")) << "none due before a match";
  keyboard.Type("\r\r\r\r");
  Pinfall();
  Pinfall();
  EXPECT_FALSE(Exists("bulletins")) << "not on the caller's way back to the menu";
  WriteDueBulletins();
  EXPECT_EQ(TrimRight(Lines(ReadFile("bulletins/scores.txt"), "\n")[2]),
            FixedField("Rex", 50) + " 2");
  std::filesystem::remove_all("bulletins");
  WriteDueBulletins();
  EXPECT_FALSE(Exists("bulletins")) << "written once";

  doorSession.startUp.settings.bulletins = {true, "taken"};
  std::ofstream("taken") << "a file where the folder would be";
  keyboard.Type("\r\r");
  Pinfall();
  testing::internal::CaptureStderr();
  WriteDueBulletins();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tanglemat: warning: the score bulletins in taken were not written"),
            std::string::npos)
      << err;
  EXPECT_EQ(Trim(ReadPlayers()[2].Wins), "3");

  doorSession.startUp.settings.bulletins = {false, "elsewhere"};
  keyboard.Type("\r\r");
  Pinfall();
  WriteDueBulletins();
  EXPECT_FALSE(Exists("elsewhere"));
  EXPECT_EQ(Trim(ReadPlayers()[2].Wins), "4");
}

}  // namespace
