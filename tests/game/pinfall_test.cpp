/*
 * Runs the closing count of a match through Pinfall and checks what both the local screen and the
 * caller see at each pause, who is named the winner, and what a lost line does. Strengths and key
 * presses are set up first, because Pinfall runs through its pauses and prompts in one call. The
 * snapshots record the console, the bytes sent and the time as the count proceeds, so states later
 * wiped from the screen can still be compared.
 */
#include <optional>
#include <string>

#include "game/match_engine.h"
#include "game/match_state.h"
#include "platform/files.h"
#include "tests/game/match_fixture.h"

namespace {

// Six rows for each of three digits, shown from screen row 3 down. The leading spaces set each
// digit further right and are part of the comparison.
const char* const kCount[18] = {
    " \xDB\xDB\xBB",
    "\xDB\xDB\xDB\xBA",
    "\xC8\xDB\xDB\xBA",
    " \xDB\xDB\xBA",
    " \xDB\xDB\xBA",
    " \xC8\xCD\xBC",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xBB",
    "      \xC8\xCD\xCD\xCD\xCD\xDB\xDB\xBB",
    "       \xDB\xDB\xDB\xDB\xDB\xC9\xBC",
    "      \xDB\xDB\xC9\xCD\xCD\xCD\xBC",
    "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xBB",
    "      \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "                  \xDB\xDB\xDB\xDB\xDB\xDB\xBB",
    "                  \xC8\xCD\xCD\xCD\xCD\xDB\xDB\xBB",
    "                   \xDB\xDB\xDB\xDB\xDB\xC9\xBC",
    "                   \xC8\xCD\xCD\xCD\xDB\xDB\xBB",
    "                  \xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC",
    "                  \xC8\xCD\xCD\xCD\xCD\xCD\xBC",
};

class PinfallTest : public MatchTest {
 protected:
  PinfallTest() {
    // The order gives the record numbers: The Bullet is 1 and Rex is 3, matching the Players call.
    WritePlayers({MakeWrestler("DUMMY1", "The Bullet"), MakeWrestler("DUMMY2", "Heart Throb"),
                  MakeWrestler("REX", "Rex")});
    Players(3, 1, "Rex", "The Bullet");
    UseSnapshots();
  }
  // Enter at both prompts, each some time after the door starts waiting for it.
  void AnswerPrompts() {
    // The pauses take about six seconds in all, so a key at ten seconds arrives after the count.
    // The wakes below match the key times, letting a wait on the fake clock end when a key is due.
    keyboard.PressAt(clock.LocalMillis() + 10'000, '\r');
    keyboard.PressAt(clock.LocalMillis() + 20'000, '\r');
    clock.AddWake(clock.LocalMillis() + 10'000);
    clock.AddWake(clock.LocalMillis() + 20'000);
  }
};

TEST_F(PinfallTest, TheCountIsOnBothScreensDigitByDigitBeforeEachPause) {
  matchState.OpponentStrength = 0;
  const int64_t start = clock.LocalMillis();
  AnswerPrompts();
  Pinfall();
  ASSERT_GE(snapshots.shots.size(), 3u);
  const char* pinned = "Announcer :Rex has The Bullet shoulders Pinned!";
  struct Expect {
    int digits;       // complete digits on view
    int64_t atLeast;  // ms since Pinfall began
    int16_t colour;
  };
  // Three seconds of 18 ticks are 54 ticks, about 2966 ms at some 54.9 ms a tick; two more make 90
  // ticks, about 4943 ms. Both fall within the 200 ms windows that open at 2900 and 4850.
  const Expect expect[3] = {{1, 0, 10}, {2, 2900, 14}, {3, 4850, 12}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k + 1);
    const SnapshotRenderer::Shot& shot = snapshots.shots[static_cast<size_t>(k)];
    EXPECT_GE(shot.millis - start, expect[k].atLeast);
    EXPECT_LT(shot.millis - start, expect[k].atLeast + 200);
    EXPECT_EQ(RowOf(shot.console, 1), pinned);
    EXPECT_EQ(RowOf(shot.console, 2), "Commentator : The Refs Counting....!");
    for (int n = 0; n < 18; ++n) {
      // With two digits due, rows 3 to 14 are filled and 15 to 20 must be blank. The sent bytes
      // accumulate, so earlier digits are still found in later shots.
      const bool shown = n < 6 * expect[k].digits;
      EXPECT_EQ(RowOf(shot.console, 3 + n), shown ? kCount[n] : "") << "row " << 3 + n;
      EXPECT_EQ(shot.sent.find(kCount[n]) != std::string::npos, shown) << "sent, line " << n;
    }
    const int colourRow = 3 + 6 * k;
    // The first non-blank column in the top row of each digit: one, six and eighteen leading
    // spaces give 2, 7 and 19.
    const int colourCol = k == 0 ? 2 : (k == 1 ? 7 : 19);
    EXPECT_EQ(shot.console.At(colourRow, colourCol).attr & 0x0F, expect[k].colour);
  }
  // Six seconds of pauses in all: 3, 2 and 1 seconds of 18 ticks.
  EXPECT_GE(snapshots.shots[2].millis - snapshots.shots[0].millis, 4850);
  EXPECT_EQ(Row(1), "Announcer :Rex has WON the Match!");
  EXPECT_EQ(Screen(2, 23).find_first_not_of('\n'), std::string::npos);
}

TEST_F(PinfallTest, TheHigherStrengthWinsAndEqualStrengthsNameNobody) {
  struct Case {
    int16_t caller, opponent;
    const char* pinned;
    const char* won;
  };
  // The strengths are compared with each other, not with zero: 0 against 1 loses by a single
  // point. At 5 against 5 the count still runs, but the pinned and winner rows stay blank.
  const Case cases[] = {
      {-4, 30, "Announcer :The Bullet has Rex shoulders Pinned!",
       "Announcer :The Bullet has WON the Match!"},
      {0, 1, "Announcer :The Bullet has Rex shoulders Pinned!",
       "Announcer :The Bullet has WON the Match!"},
      {12, -3, "Announcer :Rex has The Bullet shoulders Pinned!",
       "Announcer :Rex has WON the Match!"},
      {5, 5, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caller << " vs " << c.opponent);
    // Shots pile up across cases, so index 0 would otherwise still be the first case's.
    snapshots.shots.clear();
    matchState.CallerStrength = c.caller;
    matchState.OpponentStrength = c.opponent;
    AnswerPrompts();
    Pinfall();
    ASSERT_FALSE(snapshots.shots.empty());
    EXPECT_EQ(RowOf(snapshots.shots[0].console, 1), c.pinned);
    EXPECT_EQ(RowOf(snapshots.shots[0].console, 2), "Commentator : The Refs Counting....!");
    EXPECT_EQ(Row(1), c.won);
  }
}

// The count is a fixed wait; a caller whose line closes during it (no signal) ends the door
// there, with the carrier-lost ending, and the result of the match is not recorded.
TEST_F(PinfallTest, AHangUpDuringTheCountEndsTheDoorAtOnce) {
  ArmCarrierSignal(true);
  doorSession.dropFile.kind =
      DropFileKind::Door32Sys;  // DOOR32.SYS, not written back: the ending takes no time of its own
  matchState.OpponentStrength = 0;
  // Taken before the count so that the closing comparison covers the whole file, not just the two
  // wrestlers' counters.
  const std::optional<std::string> before = ReadWholeFile("player.dat");
  const int64_t start = clock.LocalMillis();
  line.HangUpAt(start + 4000);  // one second into the second digit's pause
  EXPECT_EQ(ExpectExit([] { Pinfall(); }), 0);
  // An exact match shows that the pause breaks off at the hang-up and that nothing afterwards
  // waits.
  EXPECT_EQ(clock.LocalMillis() - start, 4000);
  EXPECT_NE(Row(10).find("Carrier lost"), std::string::npos);
  EXPECT_EQ(ReadWholeFile("player.dat"), before);
}

}  // namespace
