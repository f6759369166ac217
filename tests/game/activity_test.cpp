// What the caller is doing, as `tanglemat --nodes` shows it: each of the game's screens says so
// before it asks anything.
#include <string>
#include <vector>

#include "door/session.h"
#include "game/creation.h"
#include "game/main_menu.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "tests/support/activity_log.h"
#include "tests/support/game_fixture.h"

namespace {

class ActivityTest : public GameTest {
 protected:
  // The log takes the keyboard's place in the services, so what the game asks of the keyboard goes
  // to it first.
  ActivityTest() {
    RemoteCaller(false, false);
    callerInfo.userName = "Newcomer Nell";
    SeedPlayerFile();
    Services().keyboard = &log;
  }
  ActivityLog log{guarded};
};

TEST_F(ActivityTest, EachScreenSaysWhatTheCallerIsDoingBeforeItAsks) {
  // Queued before the call, since CreateWrestler takes them all, in this order, before it returns.
  Answer("Nell");
  Answer("1");
  Answer("Hi");
  Answer("Bye");
  Key('2');
  for (int k = 1; k <= 10; ++k) Answer(std::to_string(k));
  Answer("40");
  Answer("20");
  CreateWrestler();

  Key('1');
  // Key 1 opens the instructions and this empty answer leaves them; MainMenu then returns
  // MainMenu, so a second call is needed to reach the opponents.
  Answer("");  // after the instructions
  EXPECT_EQ(MainMenu(), GameStep::MainMenu);
  Key('2');
  EXPECT_EQ(MainMenu(), GameStep::ChooseOpponent);
  Answer("1");
  ChooseOpponent();
  Answer("");
  Answer("");
  ShowScoreboards();

  // The whole list is compared in order: creation's many questions make one entry, and "main menu"
  // stands twice, once for each MainMenu call.
  EXPECT_EQ(log.seen, (std::vector<std::string>{"creating a wrestler", "main menu",
                                                "reading the instructions", "main menu",
                                                "choosing an opponent", "scoreboards"}));
}

}  // namespace
