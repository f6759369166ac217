#include "game/creation.h"

#include <string>

#include "door/session.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "tests/support/game_fixture.h"
#include "tests/support/record_image.h"
#include "tests/support/wrestlers.h"

namespace {

class CreationTest : public GameTest {
 protected:
  CreationTest() {
    RemoteCaller(false, false);
    callerInfo.userName = "Newcomer Nell";
    SeedPlayerFile();
  }
  // A whole dialogue with every answer accepted at once; alignment as given.
  void PlainDialogue(const std::string& alignment) {
    Answer("Nell");
    Answer(alignment);
    Answer("Hi");
    Answer("Bye");
    Key('2');
    for (int k = 1; k <= 10; ++k) Answer(std::to_string(k));
    Answer("40");
    Answer("20");
  }
};

TEST_F(CreationTest, StoresTheAnswersCutToTheirFieldsAfterEveryRepeat) {
  const std::string name60 = "Magnificent Maximilian the Mountain of Muscle from Marrakesh!";
  const std::string crowd35 = "You paid to see me and you got it!!";
  Answer(name60);
  Answer("7");
  Answer(crowd35);
  Answer("  Nice hair");
  for (char key : {'0', '7', 'x', '6'}) Key(key);               // three refused, 6 taken
  for (const char* move : {"3", "3", "3", "11"}) Answer(move);  // 11: the script starts over
  for (const char* move : {"10", "9", "2.5", "7", "6", "5", "4", "3", "1", "1"}) Answer(move);
  for (const char* time : {"0", "81", "80"}) Answer(time);
  for (const char* time : {"-1", "10.4"}) Answer(time);

  CreateWrestler();

  EXPECT_EQ(matchState.CallerRecordNumber, 3);
  const std::string file = PlayerFile();
  ASSERT_EQ(file.size(), 540u);
  EXPECT_EQ(file.substr(360), RecordImage("Newcomer Nell", name60.substr(0, 50), "0   0   0   ", 7,
                                          6, crowd35.substr(0, 30), "  Nice hair",
                                          {10, 9, 2, 7, 6, 5, 4, 3, 1, 1}, 80, 10));

  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "Please Select an 'illegal object'"), 4);
  const size_t firstTable = sent.find("Please Select an 'illegal object'");
  const size_t lastTable = sent.rfind("Please Select an 'illegal object'");
  EXPECT_EQ(Count(sent.substr(firstTable, lastTable - firstTable), "\f"), 0)
      << "the table comes again below the old one";
  EXPECT_EQ(Count(sent, "Enter 1st Move"), 2);
  EXPECT_EQ(Count(sent, "Enter 4th Move"), 2);
  EXPECT_EQ(Count(sent, "Enter 5th Move"), 1);
  EXPECT_EQ(Count(sent, "your Illegal"), 3);
  EXPECT_EQ(Count(sent, "jump out of the"), 2);
  // The object time's question comes back on a cleared screen, the rest time's does not: the
  // form feed of a plain caller's clear.
  const size_t firstTime = sent.find("your Illegal");
  const size_t firstRest = sent.find("jump out of the");
  EXPECT_EQ(Count(sent.substr(firstTime, firstRest - firstTime), "\f"), 3);
  EXPECT_EQ(Count(sent.substr(firstRest), "\f"), 1) << "only the clear after the last answer";
}

TEST_F(CreationTest, EachQuestionTakesNoMoreThanItsFieldAndRingsOnceForTheRest) {
  const std::string name60 = "Magnificent Maximilian the Mountain of Muscle from Marrakesh!";
  const std::string crowd35 = "You paid to see me and you got it!!";
  const std::string sevens(300, '7');
  Answer(name60);
  Answer(sevens);  // no field: the common bound of 255
  Answer(crowd35);
  Answer(crowd35);
  Key('2');
  for (int k = 1; k <= 10; ++k) Answer(std::to_string(k));
  Answer("40");
  Answer("20");

  CreateWrestler();

  const WrestlerRecord r = ReadRecord(matchState.CallerRecordNumber);
  EXPECT_EQ(r.Alignment, 32767);
  EXPECT_EQ(r.CrowdTaunt, crowd35.substr(0, 30));
  EXPECT_EQ(r.OpponentTaunt, crowd35.substr(0, 30));
  // The plain caller's echo: what was taken, one bell for the keys refused together, the end.
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "Muscle from\a\r\n"), 1);  // wrapped at "Muscle"; "from" ends at 50
  EXPECT_EQ(Count(sent, "Marrakesh"), 0);
  EXPECT_EQ(Count(sent, std::string(255, '7') + "\a\r\n"), 1);
  EXPECT_EQ(Count(sent, std::string(256, '7')), 0);
  EXPECT_EQ(Count(sent, crowd35.substr(0, 30) + "\a\r\n"), 2);
  EXPECT_EQ(Count(sent, "\a"), 4);
}

TEST_F(CreationTest, AlignmentIsStoredUncheckedWithinSixteenBits) {
  const struct {
    const char* typed;
    int stored;
  } cases[] = {{"1", 1},   {"7", 7},         {"Evil", 0},       {"-1", -1},
               {"2.5", 2}, {"99999", 32767}, {"-40000", -32768}};
  int32_t expectedRecord = 3;
  for (const auto& c : cases) {
    // A caller of his own each time: a second dialogue of the same owner appends nothing.
    callerInfo.userName = "Newcomer " + std::to_string(expectedRecord);
    PlainDialogue(c.typed);
    CreateWrestler();
    EXPECT_EQ(matchState.CallerRecordNumber, expectedRecord);
    EXPECT_EQ(ReadRecord(expectedRecord).Alignment, c.stored) << c.typed;
    ++expectedRecord;
  }
}

// The same user on a second node finished his dialogue first: this one plays that wrestler.
TEST_F(CreationTest, AWrestlerStoredMeanwhileForTheSameOwnerIsUsedAndNothingIsAppended) {
  PlainDialogue("2");
  ASSERT_EQ(AppendCallersWrestler("Newcomer Nell", "Nell from node 2"), 3);
  const std::string before = PlayerFile();

  CreateWrestler();

  EXPECT_EQ(matchState.CallerRecordNumber, 3);
  EXPECT_EQ(PlayerFile(), before);
}

}  // namespace
