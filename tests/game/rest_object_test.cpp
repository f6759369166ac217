/*
 * Checks the two moves that can be made once per match, a rest outside the ring and a blow with an
 * illegal object, for the caller and for the scripted opponent. Each test sets strengths and used
 * flags in matchState, queues the keys and hit rolls it needs, makes the call, then reads back the
 * outcome, the strengths, the narration and the number of prompts. Keys and rolls have to be
 * queued before the call that consumes them. matchState carries over between calls within a test,
 * so a second use is refused until the test clears its flag.
 */
#include <string>

#include "door/display.h"
#include "game/match_engine.h"
#include "game/match_state.h"
#include "tests/game/match_fixture.h"

namespace {

class RestObjectTest : public MatchTest {
 protected:
  // The opponent starts at strength 80, which is why a single Chain blow of 5 leaves 75 below.
  RestObjectTest() { Players(3, 1, "Rex", "The Bullet"); }
  // Keys typed but not yet read: each continue prompt takes one Enter.
  int PromptsShown(int typed) {
    // Counts by difference: with 3 Enters typed and 1 left over, 2 prompts were answered. Tests
    // type more keys than they expect to be used where an extra prompt should show up. Draining
    // the queue also keeps leftovers from answering the next call's prompts.
    int left = 0;
    while (!keyboard.Empty()) {
      keyboard.ReadKey();
      ++left;
    }
    return typed - left;
  }
  static size_t Find(const std::string& sent, const std::string& text, size_t from = 0) {
    return sent.find(text, from);
  }
};

TEST_F(RestObjectTest, CallerRestGainsTenUpToEightyOncePerMatch) {
  struct Case {
    int16_t before;
    int16_t after;
  };
  // The gain is capped: 71 + 10 would be 81 but stops at 80. At 80 nothing is gained, yet the turn
  // is still used.
  for (const Case& c : {Case{50, 60}, Case{71, 80}, Case{75, 80}, Case{80, 80}}) {
    SCOPED_TRACE(c.before);
    // Without this reset the second case would be refused, since the first one sets the flag.
    matchState.CallerRested = 0;
    matchState.CallerStrength = c.before;
    keyboard.Type("\r\r");
    EXPECT_EQ(CallerRest(), TurnOutcome::TurnUsed);
    EXPECT_EQ(PromptsShown(2), 1);
    EXPECT_EQ(matchState.CallerStrength, c.after);
    EXPECT_EQ(Row(1), "Announcer :Rex Makes it out of the ring!");
    EXPECT_EQ(Row(2), "Commentator : He better get all the rest he can out there!");
  }
  // The flag is still set from the loop's last case, so this rest is the refused one. Strength 40
  // leaves room for a gain, so a wrongly granted rest would show as 50.
  ClearNarration();
  matchState.CallerStrength = 40;
  keyboard.Type("\r");
  EXPECT_EQ(CallerRest(), TurnOutcome::TurnNotUsed);
  EXPECT_EQ(PromptsShown(1), 0) << "a refused rest shows no continue prompt";
  EXPECT_EQ(matchState.CallerStrength, 40);
  EXPECT_EQ(Row(1), "Announcer :Rex Tries to get out of the ring");
  EXPECT_EQ(Row(2), "Commentator : He was lucky to get to rest ONCE...");
}

TEST_F(RestObjectTest, CallerObjectHitsOrIsCaughtThenIsLost) {
  WrestlerRecord rex = MakeWrestler("REX", "Rex");
  rex.IllegalObject = 6;  // Chain: hits below 7, damage 5
  keyboard.Type("\r\r\r");
  // 6 is the highest roll that still hits with the Chain; the 7 queued further down is the lowest
  // that is caught.
  random.QueueHit(6);
  EXPECT_EQ(CallerUseObject(rex), TurnOutcome::TurnUsed);
  EXPECT_EQ(PromptsShown(3), 2);
  EXPECT_EQ(matchState.OpponentStrength, 75);
  EXPECT_EQ(random.seeds, 1);
  const std::string sent = Sent();
  const size_t shown = Find(sent, "Announcer : Wait a minute.. what's that in Rex hand?");
  const size_t named = Find(sent, "Commentator : Tolver, it looks like a ...Chain");
  const size_t cut = Find(sent, Esc("[20;70f"));  // cut at 75 less the damage
  ASSERT_NE(shown, std::string::npos);
  ASSERT_NE(named, std::string::npos);
  ASSERT_NE(cut, std::string::npos);
  // Only the reveal's place is fixed: it precedes both the naming of the object and the meter's
  // cut. The order of those two is not checked.
  EXPECT_LT(shown, named);
  EXPECT_LT(shown, cut);
  EXPECT_EQ(Row(1), "Announcer : Wow! What a blow!");
  EXPECT_EQ(Row(2), "Commentator : And the Ref didn't see Nuthin'!");

  ClearNarration();
  // No roll is queued, because a refused use ends before any blow. The spare Enter must remain
  // unread.
  keyboard.Type("\r");
  EXPECT_EQ(CallerUseObject(rex), TurnOutcome::TurnNotUsed);
  EXPECT_EQ(PromptsShown(1), 0);
  EXPECT_EQ(Row(1), "Announcer : Rex Lost his illegal weapon.");
  EXPECT_EQ(Row(2), "");

  // Gives the object back for a third use. The opponent keeps his 75 from the first blow, so an
  // unchanged 75 means the caught object did no damage.
  matchState.CallerUsedObject = 0;
  random.QueueHit(7);
  keyboard.Type("\r\r");
  EXPECT_EQ(CallerUseObject(rex), TurnOutcome::TurnUsed);
  EXPECT_EQ(matchState.OpponentStrength, 75);
  EXPECT_EQ(Row(1), "Announcer : Wow! That would have done some damage..");
  EXPECT_EQ(Row(2), "Commentator : If the Ref hadn't caught it in time!");
}

TEST_F(RestObjectTest, AKnockoutByTheCallersObjectStillShowsBothPrompts) {
  WrestlerRecord rex = MakeWrestler("REX", "Rex");
  rex.IllegalObject = 4;  // Acid: 10
  // Strength equal to the damage: 10 - 10 = 0, which already decides the match.
  matchState.OpponentStrength = 10;
  random.QueueHit(1);
  keyboard.Type("\r\r\r");
  EXPECT_EQ(CallerUseObject(rex), TurnOutcome::Decided);
  EXPECT_EQ(PromptsShown(3), 2);
  EXPECT_EQ(matchState.OpponentStrength, 0);
}

TEST_F(RestObjectTest, AnObjectOutsideTheTableIsNamedAndAlwaysCaught) {
  WrestlerRecord rex = MakeWrestler("REX", "Rex");
  for (int16_t object : {0, 7, -3}) {
    SCOPED_TRACE(object);
    rex.IllegalObject = object;
    matchState.CallerUsedObject = 0;
    // A roll of 1 hits with the Acid in the test above, so being caught here comes from the
    // object's number and not from the roll.
    random.QueueHit(1);
    keyboard.Type("\r\r");
    EXPECT_EQ(CallerUseObject(rex), TurnOutcome::TurnUsed);
    EXPECT_EQ(matchState.OpponentStrength, 80);
    EXPECT_NE(Sent().find("Commentator : Tolver, it looks like a ...Foreign Object"),
              std::string::npos);
    EXPECT_EQ(Row(1), "Announcer : Wow! That would have done some damage..");
  }
}

// Strength levels at which the script rests and uses his object, checked in that order.
TEST_F(RestObjectTest, ScriptedChecksActAtTheirThresholds) {
  struct Case {
    int16_t restTime, objectTime, strength;
    bool restedBefore, rests, attacks;
    int16_t after;  // his strength after both checks
  };
  // A check acts when strength is at or below its time. With times 30 and 35 at strength 28, the
  // rest lifts him to 38, which is above 35, so no attack follows; with an object time of 40, 38
  // is low enough and he attacks in the same turn.
  const Case cases[] = {
      {80, 1, 80, false, true, false, 80},   // rests at his first turn and gains nothing
      {1, 80, 80, false, false, true, 80},   // object at his first turn
      {1, 1, 2, true, false, false, 2},      // object time 1: not at 2
      {5, 1, 1, true, false, true, 1},       // ... but at exactly 1
      {5, 1, 1, false, true, false, 11},     // the rest comes first and lifts him above it
      {30, 35, 28, false, true, false, 38},  // the object check sees the rested strength
      {30, 40, 28, false, true, true, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "rest " << c.restTime << " object " << c.objectTime << " at " << c.strength);
    matchState.OpponentRested = c.restedBefore ? -1 : 0;
    matchState.OpponentUsedObject = 0;
    matchState.OpponentStrength = c.strength;
    // Restored for each row so that blows from earlier rows cannot add up to a knockout and change
    // the outcome.
    matchState.CallerStrength = 80;
    WrestlerRecord bullet = MakeWrestler("DUMMY1", "The Bullet");
    bullet.RestTime = c.restTime;
    bullet.ObjectTime = c.objectTime;
    random.QueueHit(10);
    keyboard.Type("\r\r\r");
    ScriptedRestCheck(bullet);
    // The outcome is TurnUsed with or without an attack, so the flag, the prompts and the sent
    // text below tell the two apart.
    EXPECT_EQ(ScriptedObjectCheck(bullet), TurnOutcome::TurnUsed);
    // The scripted rest takes no Enter; both prompts belong to the attack.
    EXPECT_EQ(PromptsShown(3), c.attacks ? 2 : 0);
    EXPECT_EQ(matchState.OpponentRested != 0, c.rests || c.restedBefore);
    EXPECT_EQ(matchState.OpponentUsedObject != 0, c.attacks);
    EXPECT_EQ(matchState.OpponentStrength, c.after);
    const std::string sent = Sent();
    EXPECT_EQ(sent.find("Announcer :The Bullet Makes it out of the ring!") != std::string::npos,
              c.rests);
    EXPECT_EQ(sent.find("Wait a minute.. what's that in The Bullet hand?") != std::string::npos,
              c.attacks);
  }
}

TEST_F(RestObjectTest, ScriptedRestAndObjectAreEachUsedOnce) {
  WrestlerRecord bullet = MakeWrestler("DUMMY1", "The Bullet");
  // At 80 both thresholds are met on the first round and still met on the second, because resting
  // at 80 gains nothing. Only the used flags can hold the second round back.
  bullet.RestTime = bullet.ObjectTime = 80;
  keyboard.Type("\r\r");
  ScriptedRestCheck(bullet);
  ScriptedObjectCheck(bullet);
  EXPECT_EQ(PromptsShown(2), 2);
  // Discards the first round's output, so that the search below sees only what the second round
  // sends.
  Sent();
  keyboard.Type("\r\r");
  ScriptedRestCheck(bullet);
  ScriptedObjectCheck(bullet);
  EXPECT_EQ(PromptsShown(2), 0);
  EXPECT_EQ(Sent().find("Announcer :"), std::string::npos);
  EXPECT_EQ(Row(1), "");
}

}  // namespace
