// The caller's side of the circuit: the menu line on a circuit board only, the circuit
// wrestlers, a match against a card, the news of bouts applied from other boards, and the
// standings every converged board shows alike.
#include "game/circuit_play.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/bout_commands.h"
#include "game/bout_log.h"
#include "game/bulletins.h"
#include "game/circuit_cards.h"
#include "game/circuit_queue.h"
#include "game/circuit_standings.h"
#include "game/main_menu.h"
#include "game/match.h"
#include "game/news.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "tests/game/match_fixture.h"

namespace {

constexpr const char* kOwnHome = "21:1/100";
constexpr const char* kOtherHome = "21:1/101";

void WriteCircuitConfig(const std::string& address = kOwnHome,
                        const std::string& link = kOtherHome) {
  std::ofstream("circuit.cfg") << "circuit = quill-league\naddress = " << address
                               << "\ncoordinator = 21:1/100\ninbound = in\nlink = " << link
                               << " filebox out\n";
}

WrestlerRecord Counted(WrestlerRecord r, int wins, int losses) {
  r.Wins = CounterText(wins);
  r.Losses = CounterText(losses);
  r.Score = CounterText(wins - losses);
  return r;
}

// Another board's wrestlers as its snapshot brought them.
void StoreCards(const std::string& home, const std::vector<WrestlerRecord>& records) {
  ReplaceHomeCards({home, "Board " + home, 1}, [&](const auto& put) {
    for (const WrestlerRecord& r : records) put(CircuitCard{home, 1, r});
  });
}

class CircuitPlayTest : public MatchTest {
 protected:
  CircuitPlayTest() { RemoteCaller(false, false); }
  void Answer(const std::string& text) { keyboard.Type(text + "\r"); }
  void Key(char key) { keyboard.Press(static_cast<unsigned char>(key)); }
  static int Count(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  }
};

TEST(CircuitStandingsOrder, ScoreThenWinsThenLossesThenHomeAndOwner) {
  const CircuitStanding better[][2] = {
      {{"21:1/9", "A", "", 0, 0, 5}, {"21:1/1", "A", "", 9, 0, 4}},   // score first
      {{"21:1/9", "A", "", 6, 1, 5}, {"21:1/1", "A", "", 5, 0, 5}},   // then more wins
      {{"21:1/9", "A", "", 5, 0, 5}, {"21:1/1", "A", "", 5, 1, 5}},   // then fewer losses
      {{"21:1/1", "Z", "", 5, 0, 5}, {"21:1/2", "A", "", 5, 0, 5}},   // then home
      {{"21:1/1", "AL", "", 5, 0, 5}, {"21:1/1", "BO", "", 5, 0, 5}}  // then owner
  };
  for (const auto& pair : better) {
    EXPECT_TRUE(RanksBefore(pair[0], pair[1])) << pair[0].home << " " << pair[0].owner;
    EXPECT_FALSE(RanksBefore(pair[1], pair[0])) << pair[0].home << " " << pair[0].owner;
  }
}

// Own wrestlers from player.dat, every other board's from its cards; a card claiming this
// board is passed over, and a short list keeps the leaders in order.
TEST_F(CircuitPlayTest, StandingsJoinThisBoardsWrestlersAndEveryCard) {
  WrestlerRecord bobby = MakeWrestler("BOB", "Bobby");
  bobby.Wins = "1200";  // past what a card carries
  bobby.Losses = "1200";
  WritePlayers({Counted(MakeWrestler("ANN", "Annie"), 3, 1), bobby, MakeWrestler("", "Nobody")});
  StoreCards(kOtherHome, {Counted(MakeWrestler("ANN", "Far Annie"), 4, 0),
                          Counted(MakeWrestler("CAT", "Cathy"), 0, 2)});
  StoreCards(kOwnHome, {Counted(MakeWrestler("ZED", "Stale Copy"), 9, 0)});
  const std::vector<CircuitStanding> all = ReadCircuitStandings(kOwnHome);
  ASSERT_EQ(all.size(), 4u);
  const char* order[] = {"Far Annie", "Annie", "Bobby", "Cathy"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(all[i].wrestler, order[i]) << i;
  EXPECT_EQ(all[0].home, kOtherHome);
  EXPECT_EQ(all[1].home, kOwnHome);
  EXPECT_EQ(all[3].score, -2);
  EXPECT_EQ(all[2].wins, 999) << "as the other boards see him";
  const std::vector<CircuitStanding> two = ReadCircuitStandings(kOwnHome, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].wrestler, "Annie");
}

TEST_F(CircuitPlayTest, TheMenuLineAndItsKeyOnlyOnACircuitBoard) {
  SeedPlayerFile();
  matchState.CallerRecordNumber = 1;
  Key('4');
  EXPECT_EQ(MainMenu(), GameStep::ChooseOpponent) << "no circuit: 4 is any other key";
  EXPECT_EQ(Sent().find("The Circuit"), std::string::npos);
  EXPECT_FALSE(InCircuit());

  WriteCircuitConfig();
  Key('4');
  EXPECT_EQ(MainMenu(), GameStep::Circuit);
  EXPECT_NE(Sent().find(" [3] Quit to BBS\r\n [4] The Circuit\r\n"), std::string::npos);
  Key('2');
  EXPECT_EQ(MainMenu(), GameStep::ChooseOpponent);

  // One the door cannot read is no circuit to the caller, and a word for the sysop.
  Sent();
  std::ofstream("circuit.cfg") << "circuit = quill-league\naddress = nowhere\n";
  Key('4');
  EXPECT_EQ(MainMenu(), GameStep::ChooseOpponent);
  EXPECT_EQ(Sent().find("The Circuit"), std::string::npos);
  EXPECT_NE(ReadWholeFile("LINTEL.ERR").value_or("").find("circuit.cfg line 2"), std::string::npos)
      << ReadWholeFile("LINTEL.ERR").value_or("");
}

// The circuit's menu: the standings and an empty list come back to it, any other key leaves.
TEST_F(CircuitPlayTest, TheCircuitMenuComesBackUntilTheCallerLeaves) {
  WriteCircuitConfig();
  std::vector<WrestlerRecord> many;
  for (int n = 1; n <= 20; ++n) many.push_back(MakeWrestler("O" + std::to_string(n)));
  WritePlayers(many);
  for (const char key : {'2', '\r', '\r'}) Key(key);  // both pages of the standings
  for (const char key : {'2', 'E'}) Key(key);         // left at the first page
  Key('1');
  Answer("");  // no circuit wrestlers yet
  Key('3');
  EXPECT_EQ(CircuitMenu(), CircuitOutcome::MainMenu);
  EXPECT_TRUE(keyboard.Empty());
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "THE CIRCUIT"), 4);
  EXPECT_EQ(Count(sent, "CIRCUIT STANDINGS"), 3) << "the heading again on a second page";
  EXPECT_EQ(Count(sent, "  Wrestler of O7 "), 2) << "the 18th, on the first page";
  EXPECT_EQ(Count(sent, "  Wrestler of O9 "), 1) << "on the second page, seen once";
  EXPECT_NE(sent.find(" No circuit wrestlers yet"), std::string::npos);
}

// The list pages as the local one does, and a number it does not hold chooses nobody.
TEST_F(CircuitPlayTest, TheCircuitWrestlersArePagedAndChosenByNumber) {
  WriteCircuitConfig();
  std::vector<WrestlerRecord> cards;
  for (int n = 1; n <= 20; ++n) cards.push_back(MakeWrestler("O" + std::to_string(n)));
  StoreCards(kOtherHome, cards);
  for (const char* answer : {"", "20"}) Answer(answer);
  EXPECT_EQ(ChooseCircuitOpponent(), 20);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("[ 1]" + FixedField("Wrestler of O1", 50) + " 21:1/101\r\n"),
            std::string::npos)
      << sent;
  const size_t pause = sent.find("Press (ENTER) to Continue or (E) to Exit");
  ASSERT_NE(pause, std::string::npos);
  EXPECT_LT(sent.find("[ 18]"), pause);
  EXPECT_GT(sent.find("[ 19]"), pause);
  EXPECT_NE(sent.find(" Enter the NUMBER of the Circuit Wrestler You Wish to Wrestle : "),
            std::string::npos);

  Key('E');
  Answer("21");
  EXPECT_EQ(ChooseCircuitOpponent(), 0);
  std::filesystem::remove_all("circuit");
  Answer("");
  EXPECT_EQ(ChooseCircuitOpponent(), 0);
  EXPECT_NE(Sent().find(" No circuit wrestlers yet"), std::string::npos);
}

// The card's owner and name are a local wrestler's too: only the caller's record counts the
// result, the bout is logged with the card's home, and his home's queue holds it.
TEST_F(CircuitPlayTest, AMatchAgainstACardCountsTheCallerAloneAndQueuesTheBout) {
  WriteCircuitConfig();
  WritePlayers({MakeWrestler("DUMMY1", "The Bullet"), MakeWrestler("DUMMY2", "Heart Throb"),
                MakeWrestler("REX", "Rex")});
  matchState.CallerRecordNumber = 3;
  StoreCards(kOtherHome, {MakeWrestler("DUMMY1", "The Bullet")});
  const std::vector<WrestlerRecord> before = ReadPlayers();
  keyboard.Type("\r\r\r13\r\r\r");  // the caller quits at his first move
  ASSERT_TRUE(WrestleCircuitCard(1));
  EXPECT_TRUE(keyboard.Empty());
  const std::vector<WrestlerRecord> after = ReadPlayers();
  EXPECT_EQ(after[2].Losses, " 1  ");
  EXPECT_EQ(EncodeRecord(after[0]), EncodeRecord(before[0])) << "the local namesake";

  std::optional<BoutRecord> logged;
  ForEachBoutNewestFirst(1, [&](const BoutRecord& b) {
    logged = b;
    return false;
  });
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->opponentHome, kOtherHome);
  EXPECT_EQ(logged->callerHome, "");
  EXPECT_EQ(logged->opponentOwner, "DUMMY1");
  EXPECT_EQ(logged->winner, BoutWinner::Opponent);

  const std::vector<std::string> queued = QueuedBoutNames();
  ASSERT_EQ(queued.size(), 1u);
  const std::optional<CircuitEvent> event = ReadQueuedBout(queued[0]);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->destination, kOtherHome);
  EXPECT_EQ(EncodeBout(event->bout), EncodeBout(*logged));
  EXPECT_FALSE(WrestleCircuitCard(2)) << "no second card";
  std::ostringstream list, err;
  EXPECT_EQ(ListBouts(list, err), 0);
  EXPECT_NE(list.str().find("The Bullet (DUMMY1@21:1/101)"), std::string::npos) << list.str();
}

// A queue that cannot be written costs the circuit the bout, never the caller his session.
TEST_F(CircuitPlayTest, AQueueFaultIsLoggedAndTheSessionGoesOn) {
  WriteCircuitConfig();
  WritePlayers({MakeWrestler("DUMMY1", "The Bullet"), MakeWrestler("REX", "Rex")});
  matchState.CallerRecordNumber = 2;
  StoreCards(kOtherHome, {MakeWrestler("FAR", "Far One")});
  std::filesystem::remove_all("circuit/queue");
  std::ofstream("circuit/queue") << "a file where the folder goes";
  keyboard.Type("\r\r\r13\r\r\r");
  EXPECT_TRUE(WrestleCircuitCard(1));
  EXPECT_EQ(ReadPlayers()[1].Losses, " 1  ");
  EXPECT_TRUE(ReadWholeFile("LINTEL.ERR").has_value());
}

// News is a bout of the owner's own wrestler fought by another caller, here or on another board.
TEST_F(CircuitPlayTest, NewsTellsOwnersApartByBoard) {
  const auto bout = [](int64_t millis, const std::string& callerOwner,
                       const std::string& callerHome, const std::string& opponentHome) {
    BoutRecord b;
    b.localMillis = millis;
    b.callerOwner = callerOwner;
    b.opponentOwner = "ANN";
    b.callerHome = callerHome;
    b.opponentHome = opponentHome;
    b.caller = MakeWrestler(callerOwner, "Wrestler of " + callerOwner);
    b.opponent = MakeWrestler("ANN", "Annie");
    b.winner = BoutWinner::Opponent;
    return b;
  };
  AppendBout(bout(2000, "ANN", kOtherHome, ""), 100);  // his namesake there fought him: news
  AppendBout(bout(3000, "ANN", "", ""), 100);          // his own bout here: none
  AppendBout(bout(4000, "BOB", "", kOtherHome), 100);  // BOB fought the other board's ANN: none
  AppendBout(bout(5000, "BOB", "", ""), 100);          // news
  const std::vector<BoutRecord> news = BoutsSince("ANN", 1000, 100);
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0].localMillis, 5000);
  EXPECT_EQ(news[1].localMillis, 2000);

  clock.Set(LocalMillisOf({.year = 2026, .month = 12, .day = 24, .hour = 21, .minute = 5}));
  BoutRecord shown = news[1];
  shown.localMillis = clock.LocalMillis();
  EXPECT_EQ(NewsLine(1, shown),
            "[^ 1 ^] 12-24-2026 21:05  at 21:1/101  Wrestler of ANN          ^you WON^");
  shown.callerHome = "32767:32767/32767.32767";
  shown.caller.WrestlerName = std::string(50, 'W');
  shown.winner = BoutWinner::Caller;
  const std::string longest = NewsLine(15, shown);
  EXPECT_EQ(longest.size() - 4, 79u) << longest;  // the colour codes take no column
  EXPECT_NE(longest.find("at 32767:32767/32767.32767  WWW"), std::string::npos) << longest;
}

// Two boards of a converged circuit: each holds its own wrestlers and the other's cards. Their
// circuit.txt are the same bytes; each board's own bulletins stand beside it.
TEST_F(CircuitPlayTest, ConvergedBoardsWriteTheSameCircuitText) {
  const std::vector<WrestlerRecord> first = {Counted(MakeWrestler("ANN", "Annie"), 2, 0),
                                             MakeWrestler("BOB", "Bobby")};
  const std::vector<WrestlerRecord> second = {Counted(MakeWrestler("ANN", "Other Annie"), 2, 0),
                                              Counted(MakeWrestler("CAT", "Cathy"), 0, 1)};
  const auto board = [&](const char* folder, const char* home, const auto& own,
                         const char* otherHome, const auto& other) {
    std::filesystem::create_directory(folder);
    const std::string back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    WriteCircuitConfig(home, otherHome);
    WritePlayers(own);
    StoreCards(otherHome, other);
    WriteBulletins("bulletins", {std::string("BBS ") + home, {}});
    std::string text = ReadWholeFile("bulletins/circuit.txt").value_or("<none>");
    EXPECT_TRUE(FileExists("bulletins/circuit.ans"));
    EXPECT_TRUE(FileExists("bulletins/circuit.html"));
    EXPECT_TRUE(FileExists("bulletins/scores.txt"));
    std::filesystem::current_path(back);
    return text;
  };
  const std::string a = board("a", kOwnHome, first, kOtherHome, second);
  const std::string b = board("b", kOtherHome, second, kOwnHome, first);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a,
            "  Wrestler                                 Home              Wins Loss Score\n"
            " ---------------------------------------------------------------------------\n"
            "  Annie                                    21:1/100             2    0     2\n"
            "  Other Annie                              21:1/101             2    0     2\n"
            "  Bobby                                    21:1/100             0    0     0\n"
            "  Cathy                                    21:1/101             0    1    -1\n");

  // A season's archive holds the same text.
  std::filesystem::current_path("a");
  WriteCircuitStandingsText("season-1.txt", ReadCircuitStandings(kOwnHome));
  EXPECT_EQ(ReadWholeFile("season-1.txt").value_or(""), a);
  std::filesystem::current_path("..");

  // No circuit: no circuit bulletins.
  WritePlayers(first);
  WriteBulletins("plain", {"", {}});
  EXPECT_TRUE(FileExists("plain/scores.txt"));
  EXPECT_FALSE(FileExists("plain/circuit.txt"));
}

// The toss's refresh: by the game folder's settings, and nothing with bulletins = off.
TEST_F(CircuitPlayTest, TheRefreshWritesTheCircuitBulletinsWhereTheSettingsSay) {
  WriteCircuitConfig();
  WritePlayers({MakeWrestler("ANN", "Annie")});
  std::ofstream("tanglemat.conf") << "bulletins = off\n";
  RefreshCircuitBulletins();
  EXPECT_FALSE(std::filesystem::exists("bulletins"));
  std::ofstream("tanglemat.conf") << "bulletins = on\nbulletins-folder = news\n";
  RefreshCircuitBulletins();
  EXPECT_NE(ReadWholeFile("news/circuit.txt").value_or("").find("Annie"), std::string::npos);
  EXPECT_FALSE(FileExists("news/scores.txt")) << "the circuit's alone";
}

}  // namespace
