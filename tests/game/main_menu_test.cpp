/*
 * Drives the opponent list and the main menu with queued answers and keys, then checks what they
 * return, what was sent to the caller and what the local screen shows. A test first sets up a
 * local or remote session, builds player.dat with FileOf and names the caller's record, because
 * both screens take their wrestlers from that file. Input has to be queued before the call, since
 * the call runs until it has an answer or ends the door.
 */
#include "game/main_menu.h"

#include <string>

#include "door/session.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "platform/number_text.h"
#include "tests/support/game_fixture.h"
#include "tests/support/record_image.h"

namespace {

class MainMenuTest : public GameTest {
 protected:
  // player.dat with the two computer wrestlers and then wrestlers 3..count.
  void FileOf(int32_t count) {
    // Seeding comes first because it makes records 1 and 2, and record 1 is then the template for
    // the rest, with only owner and wrestler name changed. A count of 2 or less leaves just the
    // seeded pair.
    SeedPlayerFile();
    for (int32_t n = 3; n <= count; ++n) {
      WrestlerRecord r = ReadRecord(1);
      r.OwnerName = "Owner " + std::to_string(n);
      r.WrestlerName = "Wrestler " + std::to_string(n);
      AppendRecord(r);
    }
  }
};

// The typed value itself must lie between 1 and the count, and its rounded form must differ from
// the caller's own number. So 3.2 of 3 is refused although it rounds to 3, while 2.5 passes for
// the owner of record 3 because it rounds to 2.
TEST(OpponentRule, RangeOnTheTypedValueOwnNumberAfterRounding) {
  const struct {
    double typed;
    int32_t count, own;
    bool accepted;
  } cases[] = {
      {0.6, 3, 3, false},  // rounds to 1, but below 1
      {2.6, 3, 3, false},  // rounds to the caller's own 3
      {2.4, 3, 3, true},  {1, 3, 3, true},   {3, 3, 3, false},
      {3.2, 3, 1, false}, {2.5, 3, 3, true},  // halves go to the even neighbour: 2
      {3.5, 4, 3, true},                      // 4
      {1.5, 3, 2, false},                     // 2, the caller's own
      {0, 3, 3, false},   {-1, 3, 3, false}, {4, 3, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AcceptableOpponent(c.typed, c.count, c.own), c.accepted)
        << c.typed << " of " << c.count << ", own " << c.own;
  }
}

TEST_F(MainMenuTest, OpponentListPausesAfterEvery18thRecordAndLeavesOutTheCaller) {
  RemoteCaller(false, false);
  FileOf(40);
  matchState.CallerRecordNumber = 3;
  // A strength left from earlier play; choosing an opponent has to put it back to 80.
  matchState.CallerStrength = 12;
  // Two pages of the list, a refused answer, the whole list again, then an accepted number.
  for (const char* answer : {"", "", "2.6", "", "", "2.4"}) Answer(answer);

  // The answer comes back as typed, not rounded to 2; turning it into a record number is left to
  // StartMatch.
  EXPECT_DOUBLE_EQ(ChooseOpponent(), 2.4);
  EXPECT_EQ(matchState.CallerStrength, 80);

  const std::string sent = Sent();
  const std::string heading = " Please Select The NUMBER of the Opponent You Wish To Wrestle....";
  ASSERT_EQ(Count(sent, heading), 2);
  const size_t second = sent.find(heading, sent.find(heading) + 1);
  // Cutting at the second heading keeps the repeated list out of the counts and positions below.
  const std::string firstList = sent.substr(0, second);
  EXPECT_NE(firstList.find("[ 1]" + Field("The Bullet", 50) + "\r\n"), std::string::npos);
  EXPECT_NE(firstList.find("[ 2]" + Field("Universal Heart Throb", 50) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(firstList.find("[ 3]"), std::string::npos) << "the caller's own wrestler";
  // Pages are counted by record, not by printed line: 1 to 18, 19 to 36, then 37 to 40 with no
  // pause after them. The first page therefore holds 17 lines, record 3 being left out.
  EXPECT_EQ(Count(firstList, "Press (ENTER) to Continue"), 2);
  const size_t pause1 = firstList.find("Press (ENTER) to Continue");
  const size_t pause2 = firstList.find("Press (ENTER) to Continue", pause1 + 1);
  EXPECT_LT(firstList.find("[ 18]"), pause1);
  EXPECT_GT(firstList.find("[ 19]"), pause1);
  EXPECT_LT(firstList.find("[ 36]"), pause2);
  EXPECT_GT(firstList.find("[ 37]"), pause2);
  EXPECT_NE(firstList.find("[ 40]"), std::string::npos);
  EXPECT_NE(firstList.find(" Enter the NUMBER of the Opponent You Wish to Wrestle : "),
            std::string::npos);
}

// "E" at a page of the list goes to the opponent prompt, the page still in view, and any number
// of the file may be chosen there, listed or not.
TEST_F(MainMenuTest, OpponentListLeftAtAPageGoesToThePrompt) {
  RemoteCaller(false, false);
  FileOf(40);
  matchState.CallerRecordNumber = 3;
  Key('E');
  // Record 37 would be on the third page, so it has not been listed when it is chosen.
  Answer("37");
  EXPECT_DOUBLE_EQ(ChooseOpponent(), 37);
  EXPECT_TRUE(keyboard.Empty());
  const std::string sent = Sent();
  const size_t pause = sent.find("Press (ENTER) to Continue or (E) to Exit");
  const size_t prompt = sent.find(" Enter the NUMBER of the Opponent You Wish to Wrestle : ");
  ASSERT_NE(pause, std::string::npos);
  EXPECT_LT(sent.find("[ 18]"), pause);
  EXPECT_GT(prompt, pause);
  EXPECT_EQ(sent.find("[ 19]"), std::string::npos);
  EXPECT_EQ(Count(sent, "Press (ENTER) to Continue"), 1);
  // A form feed is what clears the caller's screen, so none may follow the pause.
  EXPECT_EQ(sent.find('\f', pause), std::string::npos) << "the page was cleared";
}

TEST_F(MainMenuTest, MenuKeysLeadToTheirScreens) {
  LocalSession();
  FileOf(3);
  matchState.CallerRecordNumber = 3;
  const struct {
    char key;
    GameStep next;
  } cases[] = {{'2', GameStep::ChooseOpponent},
               {'x', GameStep::ChooseOpponent},
               {'\r', GameStep::ChooseOpponent}};
  for (const auto& c : cases) {
    Key(c.key);
    EXPECT_EQ(MainMenu(), c.next) << c.key;
    // The test sets only the record number; the name has to be read from record 3.
    EXPECT_EQ(matchState.CallerName, "Wrestler 3");
    EXPECT_EQ(Row(1), "                                  MAIN MENU");
    EXPECT_EQ(Row(3), " [1] Instructions");
    EXPECT_EQ(Row(5), " [3] Quit to BBS");
  }
}

TEST_F(MainMenuTest, InstructionsAreShownAndTheMenuComesBack) {
  LocalSession();
  FileOf(3);
  matchState.CallerRecordNumber = 3;
  ReplaceFileContents("INSTRUCT.ANS", "How to wrestle\r\n");
  Key('1');
  Answer("");  // the continue prompt after the file
  // The menu returns its own step instead of looping, so the text of the file is still on the
  // screen here.
  EXPECT_EQ(MainMenu(), GameStep::MainMenu);
  EXPECT_EQ(Row(1).substr(0, 14), "How to wrestle");
}

TEST_F(MainMenuTest, ThreeQuitsWithThePlainFarewell) {
  LocalSession();
  FileOf(3);
  matchState.CallerRecordNumber = 3;
  doorSession.startUp.commandLine = "LOCAL";
  doorSession.startUp.commandLineLocal = true;
  Key('3');
  // Quitting leaves through the door's exit and not by a return, hence the wrapper that catches
  // the exit code.
  EXPECT_EQ(ExpectExit([] { MainMenu(); }), 0);
  EXPECT_EQ(doorSession.terminal.ansiMode, 0);
}

}  // namespace
