/*
 * Plays single wrestling moves through ResolveMove with a scripted random source, keyboard and
 * clock, then checks the outcome, the defender's strength, the strength bars, the two narration
 * rows and the bytes sent. A typical case sets the strengths, queues a draw and types an Enter
 * before resolving the move, because the move consumes both. The last two tests swap in the real
 * random source to check hit rates and reseeding. Fixture state carries over between loop
 * iterations, so the loops restore strengths and drain unread keys themselves.
 */
#include <string>

#include "door/display.h"
#include "game/match_engine.h"
#include "game/match_state.h"
#include "game/random_source.h"
#include "tests/game/match_fixture.h"

namespace {

class MovesTest : public MatchTest {
 protected:
  MovesTest() { Players(3, 1, "Rex", "The Bullet"); }
  // Puts the caller's bar on row 18 and the opponent's on row 20, where a hit shortens them in
  // place. Sent() hands over the bytes so far and starts afresh, so calling it here keeps this
  // drawing out of later searches for cursor moves.
  void DrawBars() {
    Show(kFullStrengthBar, {.fg = 12, .row = 18, .col = 1, .codes = true});
    Show(kFullStrengthBar, {.fg = 12, .row = 20, .col = 1, .codes = true});
    Sent();
  }
  // Text length counts the blocks because a bar starts in column 1 and is cut from its right-hand
  // end; a full bar gives 80.
  int BlocksOn(int row) const { return static_cast<int>(Row(row).size()); }
};

// No hit is queued: the leg lock has to land without consulting the random source, which the two
// counters confirm.
TEST_F(MovesTest, LegLockFromStrengthOneWinsWithoutADraw) {
  matchState.OpponentStrength = 1;
  EXPECT_EQ(ResolveMove(Side::Caller, 10), TurnOutcome::Decided);
  EXPECT_EQ(matchState.OpponentStrength, 0);
  EXPECT_EQ(random.seeds, 0);
  EXPECT_EQ(random.draws, 0);
  EXPECT_EQ(Row(1), "Announcer : Rex has 'em a beautiful leg lock.");
  EXPECT_EQ(Row(2), "Commentator : The Bullet is gonna need a pair of crutches!");
  EXPECT_EQ(clock.waits, 0) << "a deciding move shows no continue prompt";
}

// Move 4 takes 5 and move 9 takes 10, so 5 - 5 = 0 decides while 6 - 5 = 1 plays on. From 1 the
// strength goes to -4: it isn't clamped at zero, and a negative value decides too.
TEST_F(MovesTest, AHitToExactlyZeroDecidesAndToOneDoesNot) {
  struct Case {
    Side side;
    int move;
    int16_t before;
    int16_t after;
    TurnOutcome outcome;
  };
  const Case cases[] = {
      {Side::Caller, 4, 5, 0, TurnOutcome::Decided},
      {Side::Caller, 4, 6, 1, TurnOutcome::TurnUsed},
      {Side::Caller, 4, 1, -4, TurnOutcome::Decided},
      {Side::Opponent, 9, 10, 0, TurnOutcome::Decided},
      {Side::Opponent, 9, 11, 1, TurnOutcome::TurnUsed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "move " << c.move << " from " << c.before);
    int16_t& defender =
        c.side == Side::Caller ? matchState.OpponentStrength : matchState.CallerStrength;
    defender = c.before;
    random.QueueHit(1);
    keyboard.Type("\r");
    EXPECT_EQ(ResolveMove(c.side, c.move), c.outcome);
    EXPECT_EQ(defender, c.after);
    // An Enter still waiting means no prompt read it, as after a deciding move or any opponent's
    // move here. The drain below keeps that key from answering the next case's prompt.
    const bool prompted = keyboard.Empty();
    EXPECT_EQ(prompted, c.side == Side::Caller && c.outcome == TurnOutcome::TurnUsed);
    while (!keyboard.Empty()) keyboard.ReadKey();
  }
}

// The clear starts at the new strength minus the damage: 80 - 3 = 77, then 77 - 3 = 74, so columns
// 1 to 73 stay. A start column below 1 clears nothing and leaves the old bar whole.
TEST_F(MovesTest, TheBarIsCutAtTheNewStrengthLessTheDamageAndNeverAtColumnZero) {
  DrawBars();
  random.QueueHit(1);
  keyboard.Type("\r");
  ResolveMove(Side::Caller, 2);  // 80 -> 77, cleared from column 74
  EXPECT_EQ(BlocksOn(20), 73);
  EXPECT_NE(Sent().find(Esc("[20;74f")), std::string::npos);

  // No Enter is typed from here on, since the opponent's moves don't prompt.
  matchState.CallerStrength = 9;
  random.QueueHit(1);
  ResolveMove(Side::Opponent, 4);  // 9 -> 4: column -1, nothing cleared
  EXPECT_EQ(matchState.CallerStrength, 4);
  EXPECT_EQ(BlocksOn(18), 80);
  EXPECT_EQ(Sent().find(Esc("[18;")), std::string::npos);

  matchState.CallerStrength = 10;
  random.QueueHit(1);
  ResolveMove(Side::Opponent, 4);  // 10 -> 5: column 0
  EXPECT_EQ(BlocksOn(18), 80);
}

TEST_F(MovesTest, AMissChangesNothingButTheNarration) {
  DrawBars();
  random.QueueHit(9);
  keyboard.Type("\r");
  EXPECT_EQ(ResolveMove(Side::Caller, 2), TurnOutcome::TurnUsed);
  EXPECT_EQ(matchState.OpponentStrength, 80);
  EXPECT_EQ(BlocksOn(20), 80);
  EXPECT_EQ(Row(1), "Announcer : Rex tried a jaw jacker.");
  EXPECT_EQ(Row(2), "Commentator : Rex needs glasses!");
  EXPECT_TRUE(keyboard.Empty()) << "the caller's move ends with the continue prompt";
}

// Each side's lines, with the opponent's own wording where it has one.
TEST_F(MovesTest, NarrationNamesAttackerAndDefenderPerSide) {
  struct Case {
    Side side;
    int move;
    bool hit;
    const char* row1;
    const char* row2;
  };
  const Case cases[] = {
      {Side::Caller, 1, true, "Announcer : Rex puts his Opponent in a Tasmanian Toe Hold!",
       "Commentator : The Bullet Will have to get a new pair of shoes!"},
      {Side::Opponent, 1, false, "Announcer : The Bullet MISSES with his Toe Hold.",
       "Commentator : Rex got lucky this time Mean Tolver!"},
      {Side::Caller, 2, true, "Announcer : Rex really jacked his jaws!",
       "Commentator : The Bullet is gonna need braces!"},
      {Side::Opponent, 2, true, "Announcer : The Bullet really jack his jaws!",
       "Commentator : Rex is gonna need braces!"},
      {Side::Caller, 3, true, "Announcer : What a Clothes Line by Rex",
       "Commentator : The Bullet was left out to dry!"},
      {Side::Caller, 4, true, "Announcer : A flying Drop Kick by Rex !",
       "Commentator : Rex was cruising at 32000ft!"},
      {Side::Opponent, 4, true, "Announcer : A flying Drop Kick by The Bullet !",
       "Commentator : The Bullet was cruising at 32000ft on that one!"},
      {Side::Caller, 4, false, "Announcer : Rex falls on his butt trying a drop kick.",
       "Commentator : First time I've heard of someone kicking their own butt !"},
      {Side::Caller, 5, true, "Announcer : What an Atomic Pile Driver by Rex !",
       "Commentator : They'll be radiation left for years Mean Tolver!"},
      {Side::Opponent, 5, true, "Announcer : What an Atomic Pile Driver by The Bullet !",
       "Commentator : They'll be radiation left for years in the ring after that!"},
      {Side::Caller, 5, false, "Announcer : Rex got a dud with an Atomic Pile Driver.",
       "Commentator : He has a half-life of 0!"},
      {Side::Opponent, 5, false, "Announcer : The Bullet got a dud with the Atomic Pile Driver.",
       "Commentator : He has a Half-Life of 0...."},
      {Side::Caller, 6, true, "Announcer : Rex hits with a jump off the 3rd rope!",
       "Commentator : If Rex was any higher he'd need pilots license!"},
      {Side::Opponent, 6, true, "Announcer : The Bullet hits with a jump off the 3rd rope!",
       "Commentator : If The Bullet went any higher he'd need pilots license!"},
      {Side::Caller, 7, false, "Announcer : Rex can't get the camel hold to work.",
       "Commentator : Rex won't be going to Saudi Arabia!"},
      {Side::Opponent, 7, false, "Announcer : The Bullet can't get the camel hold to work.",
       "Commentator : The Bullet won't be going to Saudi Arabia"},
      {Side::Opponent, 7, true, "Announcer : The Bullet gets 'em in a camel hold.",
       "Commentator : Rex certainly has two (l)umps now!"},
      {Side::Caller, 8, true, "Announcer : Rex gets him in a sleeper hold.",
       "Commentator : Rex should be working for sominex."},
      {Side::Caller, 9, false, "Announcer : Rex can't get the full nelson locked on to him.",
       "Commentator : Rex needs to go back to school.."},
      {Side::Opponent, 9, false,
       "Announcer : The Bullet can't get the full nelson locked on to him.",
       "Commentator : The Bullet Needs to Go back to School..."},
      {Side::Opponent, 9, true, "Announcer : The Bullet gets him in a Full Nelson.",
       "Commentator : The Bullet He ain't gonna be able to get out of this one."},
      {Side::Opponent, 10, true, "Announcer : The Bullet has 'em a beautiful leg lock.",
       "Commentator : Rex is gonna need a pair of crutches!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "move " << c.move << (c.hit ? " hit" : " miss"));
    // Without this, damage from earlier cases could add up to a deciding hit, which shows no
    // prompt.
    matchState.CallerStrength = matchState.OpponentStrength = 80;
    ClearNarration();
    // A draw of 1 lands and 10 misses for the moves tabled with those results. Move 10 takes no
    // draw, and as the last case it leaves its queued value to no other.
    random.QueueHit(c.hit ? 1 : 10);
    keyboard.Type("\r");
    ResolveMove(c.side, c.move);
    while (!keyboard.Empty()) keyboard.ReadKey();
    EXPECT_EQ(Row(1), c.row1);
    EXPECT_EQ(Row(2), c.row2);
    // Kept in a variable because reading the sent bytes empties them, and both searches below need
    // them.
    const std::string sent = Sent();
    EXPECT_NE(sent.find(Esc("[1;1f")), std::string::npos);
    EXPECT_NE(sent.find(c.row2), std::string::npos);
  }
}

TEST_F(MovesTest, ReseedsBeforeTheDrawExceptTheCallersFirstMoveAndTheLegLock) {
  for (int move = 1; move <= 10; ++move) {
    for (Side side : {Side::Caller, Side::Opponent}) {
      SCOPED_TRACE(testing::Message()
                   << "move " << move << (side == Side::Caller ? " caller" : " opponent"));
      matchState.CallerStrength = matchState.OpponentStrength = 80;
      random.seeds = random.draws = 0;
      keyboard.Type("\r");
      ResolveMove(side, move);
      while (!keyboard.Empty()) keyboard.ReadKey();
      // The caller's move 1 still takes its one draw, only without a reseed; the opponent's move 1
      // reseeds first.
      const bool reseeded = move != 10 && !(side == Side::Caller && move == 1);
      EXPECT_EQ(random.seeds, reseeded ? 1 : 0);
      EXPECT_EQ(random.draws, move == 10 ? 0 : 1);
    }
  }
}

// The real source, reseeded as the game reseeds it, at successive times of day.
TEST_F(MovesTest, MoveOneConnectsNineTimesInTenAndMoveNineOnceInTen) {
  InstallRandomSource(nullptr);
  // With 2000 trials the standard error of a rate near 0.9 or 0.1 is about 0.0067, so the 0.03
  // tolerance is over four times that.
  constexpr int kTrials = 2000;
  for (Side side : {Side::Caller, Side::Opponent}) {
    for (int move : {1, 9}) {
      int hits = 0;
      for (int t = 0; t < kTrials; ++t) {
        matchState.CallerStrength = matchState.OpponentStrength = 80;
        keyboard.Type("\r");
        ResolveMove(side, move);
        while (!keyboard.Empty()) keyboard.ReadKey();
        // Any strength lost counts as a hit, which works only because both strengths return to 80
        // before each trial.
        hits +=
            (side == Side::Caller ? matchState.OpponentStrength : matchState.CallerStrength) < 80;
        // Gives the next reseed a different time to seed from.
        clock.Advance(37);
      }
      const double rate = static_cast<double>(hits) / kTrials;
      const double expected = move == 1 ? 0.9 : 0.1;
      EXPECT_NEAR(rate, expected, 0.03)
          << "move " << move << (side == Side::Caller ? " caller" : " opponent");
    }
  }
}

// A clock standing still in one microsecond: the finest seed the time can give repeats.
class FrozenClock final : public Clock {
 public:
  // Both readings name one instant, 1,000,000 ms being 1,000,000,000 us, and waiting doesn't
  // advance it.
  int64_t LocalMillis() override { return 1'000'000; }
  int64_t LocalMicros() override { return 1'000'000'000; }
  void WaitReadable(std::span<const int>, int64_t) override {}
};

TEST_F(MovesTest, ReseedsInOneInstantDoNotRepeatTheDraw) {
  InstallRandomSource(nullptr);
  FrozenClock frozen;
  Services().clock = &frozen;
  int same = 0, counts[11] = {};
  ReseedFromClock();
  int last = HitDraw();
  for (int t = 0; t < 1000; ++t) {
    ReseedFromClock();
    const int d = HitDraw();
    same += d == last;
    ++counts[d];
    last = d;
  }
  // Services points at a local object until here, so the fixture's clock has to go back before
  // frozen is destroyed.
  Services().clock = &clock;
  // Independent draws match the previous one about 100 times in 1000, with a standard deviation
  // near 9.5. A seed fixed by the time alone would match every time.
  EXPECT_LT(same, 160) << "draws after two reseeds in one instant must be independent";
  // Catches a source that avoids repeats by cycling through a few values; each of the ten is due
  // about 100 times.
  for (int d = 1; d <= 10; ++d) EXPECT_GT(counts[d], 50) << d;
}

}  // namespace
