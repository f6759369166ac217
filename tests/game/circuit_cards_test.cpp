// The other boards' cards: each home's snapshot replaced whole, read in address order, paged.
#include "game/circuit_cards.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

class CircuitCardsTest : public DoorTest {
 protected:
  // count cards of home, owners "<prefix>1", "<prefix>2", ...
  static void Store(const std::string& home, int64_t version, int count,
                    const std::string& prefix) {
    ReplaceHomeCards({home, "Board " + prefix, version}, [&](const auto& put) {
      for (int i = 1; i <= count; ++i) {
        CircuitCard card{home, version, MakeWrestler(prefix + PlainNumber(i))};
        card.record.Wins = CounterText(i);
        put(card);
      }
    });
  }
  // "home owner" of every card, in ForEachCircuitCard's order.
  static std::vector<std::string> All() {
    std::vector<std::string> all;
    ForEachCircuitCard([&all](const HomeCards& home, const CircuitCard& card) {
      EXPECT_EQ(card.home, home.home);
      all.push_back(home.home + " " + TrimRight(card.record.OwnerName));
      return true;
    });
    return all;
  }
};

TEST_F(CircuitCardsTest, HomesInAddressOrderEachInItsOwnOrderAndPaged) {
  EXPECT_EQ(CircuitCardCount(), 0);
  EXPECT_EQ(StoredCardsVersion("21:1/102"), 0);
  EXPECT_FALSE(CircuitCardAt(1));
  EXPECT_TRUE(All().empty());

  ASSERT_EQ(chmod(".", 0750), 0);
  Store("21:1/102", 9, 2, "C");
  Store("21:1/101.5", 4, 3, "B");
  Store("2:1/1", 7, 1, "A");
  struct stat st {};
  ASSERT_EQ(stat("circuit/cards", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750U);  // the game folder's

  const std::vector<std::string> want = {"2:1/1 A1",      "21:1/101.5 B1", "21:1/101.5 B2",
                                         "21:1/101.5 B3", "21:1/102 C1",   "21:1/102 C2"};
  EXPECT_EQ(All(), want);
  EXPECT_EQ(CircuitCardCount(), 6);
  for (size_t n = 1; n <= want.size(); ++n) {
    const auto at = CircuitCardAt(static_cast<int64_t>(n));
    ASSERT_TRUE(at) << n;
    EXPECT_EQ(at->first.home + " " + TrimRight(at->second.record.OwnerName), want[n - 1]);
  }
  EXPECT_FALSE(CircuitCardAt(7));
  EXPECT_FALSE(CircuitCardAt(0));

  const auto b2 = CircuitCardAt(3);
  EXPECT_EQ(b2->first.board, "Board B");
  EXPECT_EQ(b2->first.version, 4);
  EXPECT_EQ(b2->second.version, 4);
  EXPECT_EQ(b2->second.record.Wins, CounterText(2));
  EXPECT_EQ(StoredCardsVersion("21:1/101.5"), 4);
  EXPECT_EQ(StoredCardsVersion("21:1/101.5 "), 0);  // no address, no cards

  int seen = 0;
  ForEachCircuitCard([&seen](const HomeCards&, const CircuitCard&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
}

TEST_F(CircuitCardsTest, ASnapshotReplacesTheWholeOldOneOrNoneOfIt) {
  Store("21:1/101", 3, 700, "X");  // more than one block of cards each way
  EXPECT_EQ(CircuitCardCount(), 700);
  EXPECT_EQ(TrimRight(CircuitCardAt(700)->second.record.OwnerName), "X700");

  Store("21:1/101", 5, 2, "Y");
  EXPECT_EQ(All(), (std::vector<std::string>{"21:1/101 Y1", "21:1/101 Y2"}));
  EXPECT_EQ(StoredCardsVersion("21:1/101"), 5);

  // A toss that fails while it writes the new snapshot leaves the old one.
  EXPECT_THROW(ReplaceHomeCards({"21:1/101", "B", 6},
                                [](const auto& put) {
                                  put(CircuitCard{"21:1/101", 6, MakeWrestler("Z")});
                                  throw std::runtime_error("killed");
                                }),
               std::runtime_error);
  EXPECT_EQ(StoredCardsVersion("21:1/101"), 5);
  EXPECT_EQ(CircuitCardCount(), 2);

  // A home that now has no wrestler has an empty snapshot, which still counts as heard.
  Store("21:1/101", 8, 0, "Z");
  EXPECT_EQ(StoredCardsVersion("21:1/101"), 8);
  EXPECT_EQ(CircuitCardCount(), 0);
}

TEST_F(CircuitCardsTest, AFileNotOursIsNoSnapshotAndANewSeasonRemovesThemAll) {
  Store("21:1/101", 3, 2, "B");
  Store("21:1/102", 3, 1, "C");
  std::ofstream("circuit/cards/21-1-102-0.dat", std::ios::trunc) << "garbage";
  std::ofstream("circuit/cards/notes.txt") << "the sysop's";
  EXPECT_EQ(StoredCardsVersion("21:1/102"), 0);  // so the next snapshot replaces it
  EXPECT_EQ(All(), (std::vector<std::string>{"21:1/101 B1", "21:1/101 B2"}));

  RemoveAllCircuitCards();
  EXPECT_EQ(CircuitCardCount(), 0);
  EXPECT_EQ(StoredCardsVersion("21:1/101"), 0);
  EXPECT_TRUE(FileExists("circuit/cards/notes.txt"));  // only card files are removed
  EXPECT_THROW(ReplaceHomeCards({"nowhere", "", 1}, [](const auto&) {}), FileFault);
}

}  // namespace
