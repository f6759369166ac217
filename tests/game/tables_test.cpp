// The move and object tables both ways: what the match does with each entry (its chance and
// damage, given here as the creation screens promise them), and that every row the creation
// screens and the match menu show is its table entry.
#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "game/creation.h"
#include "game/match.h"
#include "game/match_engine.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "game/wrestler_record.h"
#include "tests/game/match_fixture.h"

namespace {

// Number, "hit when the draw is below", damage.
struct Odds {
  int number;
  int hitBelow;
  int damage;
};
constexpr Odds kMoveOdds[] = {{1, 10, 2}, {2, 9, 3}, {3, 8, 4}, {4, 7, 5},  {5, 6, 6},
                              {6, 5, 7},  {7, 4, 8}, {8, 3, 9}, {9, 2, 10}, {10, 11, 1}};
constexpr Odds kObjectOdds[] = {{1, 10, 2}, {2, 9, 3}, {3, 3, 9}, {4, 2, 10}, {5, 8, 4}, {6, 7, 5}};

class TablesTest : public MatchTest {
 protected:
  TablesTest() { Players(3, 1, "Rex", "The Bullet"); }
  void Drain() {
    while (!keyboard.Empty()) keyboard.ReadKey();
  }
  // The defender's strength after one move from 80 with the draw given.
  int16_t AfterMove(Side side, int move, int draw) {
    matchState.CallerStrength = matchState.OpponentStrength = 80;
    random.values.clear();
    random.QueueHit(draw);
    keyboard.Type("\r");
    ResolveMove(side, move);
    Drain();
    return side == Side::Caller ? matchState.OpponentStrength : matchState.CallerStrength;
  }
  // The defender's strength after one object attack from 80 with the draw given.
  int16_t AfterObject(Side side, int16_t object, int draw) {
    matchState = MatchState{};
    Players(3, 1, "Rex", "The Bullet");
    WrestlerRecord holder = MakeWrestler("HOLDER", side == Side::Caller ? "Rex" : "The Bullet");
    holder.IllegalObject = object;
    holder.ObjectTime = 80;  // the script uses it at once
    random.values.clear();
    random.QueueHit(draw);
    keyboard.Type("\r\r");
    if (side == Side::Caller) {
      CallerUseObject(holder);
    } else {
      ScriptedObjectCheck(holder);
    }
    Drain();
    return side == Side::Caller ? matchState.OpponentStrength : matchState.CallerStrength;
  }
  // The groups of each match of pattern in the caller's plain lines, by the number its first
  // group holds (the first match of a number counts).
  static std::map<int, std::vector<std::string>> RowsLike(const std::string& sent,
                                                          const std::regex& pattern) {
    std::map<int, std::vector<std::string>> rows;
    for (size_t from = 0; from < sent.size();) {
      const size_t end = std::min(sent.find("\r\n", from), sent.size());
      const std::string line = sent.substr(from, end - from);
      from = end + 2;
      for (auto it = std::sregex_iterator(line.begin(), line.end(), pattern);
           it != std::sregex_iterator(); ++it) {
        std::vector<std::string> groups;
        for (size_t g = 1; g < it->size(); ++g) groups.push_back((*it)[g].str());
        rows.emplace(std::stoi(groups[0]), groups);
      }
    }
    return rows;
  }
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

TEST_F(TablesTest, EveryMoveHitsBelowItsThresholdForItsDamage) {
  for (const Odds& m : kMoveOdds) {
    for (Side side : {Side::Caller, Side::Opponent}) {
      SCOPED_TRACE(testing::Message()
                   << "move " << m.number << (side == Side::Caller ? " caller" : " opponent"));
      if (m.hitBelow > 10) {  // no draw: it always connects
        EXPECT_EQ(AfterMove(side, m.number, 10), 80 - m.damage);
        continue;
      }
      EXPECT_EQ(AfterMove(side, m.number, m.hitBelow - 1), 80 - m.damage) << "the last hit";
      EXPECT_EQ(AfterMove(side, m.number, m.hitBelow), 80) << "the first miss";
    }
  }
}

TEST_F(TablesTest, EveryObjectHitsBelowItsThresholdForItsDamage) {
  for (const Odds& o : kObjectOdds) {
    for (Side side : {Side::Caller, Side::Opponent}) {
      SCOPED_TRACE(testing::Message()
                   << "object " << o.number << (side == Side::Caller ? " caller" : " opponent"));
      const auto object = static_cast<int16_t>(o.number);
      EXPECT_EQ(AfterObject(side, object, o.hitBelow - 1), 80 - o.damage) << "the last hit";
      EXPECT_EQ(AfterObject(side, object, o.hitBelow), 80) << "the first miss";
    }
  }
}

// The creation screens' two tables and the match menu, read off the caller's screen, row by
// row against kIllegalObjectTable and kMoveTable: the name, the chance (the draws below the
// threshold, of ten) and the damage.
TEST_F(TablesTest, EveryShownRowIsItsTableEntry) {
  RemoteCaller(false, false);  // plain text: the rows as lines, the colour codes taken out
  callerInfo.userName = "Newcomer Nell";
  SeedPlayerFile();
  for (const char* answer : {"Nell", "1", "Hi", "Bye"}) keyboard.Type(std::string(answer) + "\r");
  keyboard.Type("2");
  for (int k = 1; k <= 10; ++k) keyboard.Type(std::to_string(k) + "\r");
  keyboard.Type("40\r20\r");
  CreateWrestler();
  const std::string creation = Sent();
  const std::regex listed(R"(^ \[(\d+)\] (\S.*\S) +(\d+)% +(\d+)$)");
  const auto chance = [](int hitBelow) { return std::to_string((hitBelow - 1) * 10); };

  const size_t movesAt = creation.find("Percent to Connect");
  ASSERT_NE(movesAt, std::string::npos);
  const auto objects = RowsLike(creation.substr(0, movesAt), listed);
  ASSERT_EQ(objects.size(), 6u);
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(testing::Message() << "object " << n);
    ASSERT_EQ(objects.count(n), 1u);
    const ObjectEntry& entry = kIllegalObjectTable[n];
    EXPECT_EQ(objects.at(n)[1], entry.listName);
    EXPECT_EQ(objects.at(n)[2], chance(entry.hitBelow));
    EXPECT_EQ(objects.at(n)[3], std::to_string(entry.damage));
  }
  const auto moves = RowsLike(creation.substr(movesAt), listed);
  ASSERT_EQ(moves.size(), 10u);
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(testing::Message() << "move " << n);
    ASSERT_EQ(moves.count(n), 1u);
    const MoveEntry& entry = kMoveTable[n];
    EXPECT_EQ(moves.at(n)[1], entry.name);
    EXPECT_EQ(moves.at(n)[2], chance(entry.hitBelow));
    EXPECT_EQ(moves.at(n)[3], std::to_string(entry.damage));
  }

  // The match menu: "[n] Name" twice a row; the caller quits (13) at once.
  matchState.CallerRecordNumber = 3;
  keyboard.Type("\r\r\r13\r\r\r");
  StartMatch(1);
  const auto menu = RowsLike(Sent(), std::regex(R"(\[(\d+)\] (\S+(?: \S+)*))"));
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(testing::Message() << "menu " << n);
    ASSERT_EQ(menu.count(n), 1u);
    // The menu writes "Jump Off Top Rope" where the creation list has "Jump off Top Rope".
    EXPECT_EQ(Upper(menu.at(n)[1]), Upper(kMoveTable[n].name));
  }
  const std::vector<std::string> others = {"Rest", "Use Illegal Weapon", "Quit Back to Main Menu"};
  for (int n = 11; n <= 13; ++n) {
    ASSERT_EQ(menu.count(n), 1u) << "menu " << n;
    EXPECT_EQ(menu.at(n)[1], others[static_cast<size_t>(n - 11)]);
  }
}

}  // namespace
