/*
 * Plays single turns and whole matches with typed keys and queued random draws, then checks the
 * match state, the bytes sent, the console and the records in player.dat. Single-turn tests call
 * Players to set both sides and then CallerTurn or OpponentTurn; whole matches go through
 * StartMatch, which picks the opponent from the number given and writes the result back. Players
 * looks up the owners in player.dat, so the file must be written before it is called. The last
 * test follows both sides through SideRecord while records are removed.
 */
#include "game/match.h"

#include <string>
#include <string_view>

#include "door/session.h"
#include "game/match_engine.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "platform/number_text.h"
#include "tests/game/match_fixture.h"

namespace {

// A full strength bar: 80 cells for a strength of 80.
const std::string kBlocks(80, '\xDB');

// Builds the expected strength row. The number starts at column 52, so the text before it is
// padded to 51 characters; the fixed words take 22 of them, and a name longer than 29 would be
// cut.
std::string Label(const std::string& name, int strength) {
  std::string row = name + " is at Strength Level ";
  row.resize(51, ' ');
  return row + NumberText(strength);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class MatchFlowTest : public MatchTest {
 protected:
  // Rex is written third to agree with the caller's record number 3. The last argument decides how
  // the crowd greets a wrestler: The Bullet's 2 gets cheers and Rex's 1 gets jeers. The Bullet's
  // script is all leg locks, move 10, so his turns are predictable and cost the caller 1 each.
  MatchFlowTest() {
    WrestlerRecord bullet = MakeWrestler("DUMMY1", "The Bullet", 2);
    bullet.CrowdTaunt = "You Red Neck Hicks Shut Up!!";
    bullet.OpponentTaunt = "I'm gonna kick your butt boy!";
    bullet.MoveScript = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    WrestlerRecord rex = MakeWrestler("REX", "Rex", 1);
    rex.CrowdTaunt = "Boo me";
    rex.OpponentTaunt = "Come here";
    WritePlayers({bullet, MakeWrestler("DUMMY2", "Universal Heart Throb", 1), rex});
    matchState.CallerRecordNumber = 3;
  }
};

TEST_F(MatchFlowTest, OnlyTheExactMenuNumbersAreTaken) {
  Players(3, 1, "Rex", "The Bullet");
  // Seven answers: a leading space, a leading zero, an empty line, 14, 0 and -1 are refused, and
  // 13 quits. Each gets its own prompt, which gives the count of 7 below.
  keyboard.Type(" 1\r01\r\r14\r0\r-1\r13\r");
  EXPECT_EQ(CallerTurn(), TurnOutcome::Decided);
  // Quitting counts as losing: the caller's strength drops to 0 while the opponent keeps his 80.
  EXPECT_EQ(matchState.CallerStrength, 0);
  EXPECT_EQ(matchState.OpponentStrength, 80);
  const std::string sent = Sent();
  EXPECT_EQ(Count(sent, "Please Select Move : "), 7u);
  EXPECT_EQ(sent.find("Announcer"), std::string::npos) << "no message for a rejected answer";
}

TEST_F(MatchFlowTest, TheScriptIsReplayedFromItsFirstEntry) {
  WrestlerRecord bullet = ReadPlayers()[0];
  // The 0 in second place and the missed Jaw Jacker in tenth cost the caller nothing, so ten turns
  // take 8 points. Turn 11 starts over at the first entry and takes one more, hence the 9 below.
  bullet.MoveScript = {10, 0, 10, 10, 10, 10, 10, 10, 10, 2};
  std::vector<WrestlerRecord> all = ReadPlayers();
  all[0] = bullet;
  WritePlayers(all);
  Players(3, 1, "Rex", "The Bullet");
  random.fallback = ScriptedRandom::ForHit(10);  // the Jaw Jacker misses
  for (int turn = 1; turn <= 11; ++turn) {
    SCOPED_TRACE(turn);
    // A different strength each turn proves that the row is redrawn from the current value.
    matchState.OpponentStrength = static_cast<int16_t>(60 + turn);
    EXPECT_EQ(OpponentTurn(), TurnOutcome::TurnUsed);
    EXPECT_EQ(Row(19).substr(51), NumberText(60 + turn)) << "his strength, shown at his turn";
  }
  EXPECT_EQ(matchState.CallerStrength, 80 - 9);
  // The index counts from 1 and names the next entry, so 2 means the first entry was played again.
  EXPECT_EQ(matchState.ScriptIndex, 2);
  EXPECT_EQ(Row(1), "Announcer : The Bullet has 'em a beautiful leg lock.");
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(clock.waits, 0) << "the opponent's turn never waits";
}

// Rest, then object (with its two prompts, against the rested strength), then the scripted
// move, all in one turn; a knockout by the object ends the turn before the move.
TEST_F(MatchFlowTest, TheOpponentRestsThenUsesHisObjectThenMoves) {
  std::vector<WrestlerRecord> all = ReadPlayers();
  all[0].RestTime = 30;
  all[0].ObjectTime = 40;
  all[0].IllegalObject = 3;  // Chair: 9
  WritePlayers(all);
  Players(3, 1, "Rex", "The Bullet");
  // 28 is below the rest limit of 30, so he rests and gains 10. The resulting 38 is still below
  // the object limit of 40, so the chair follows in the same turn.
  matchState.OpponentStrength = 28;
  random.values = {ScriptedRandom::ForHit(1)};
  keyboard.Type("\r\r");
  EXPECT_EQ(OpponentTurn(), TurnOutcome::TurnUsed);
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(matchState.OpponentStrength, 38);
  // The chair takes 9 and the scripted leg lock 1.
  EXPECT_EQ(matchState.CallerStrength, 80 - 9 - 1);
  const std::string sent = Sent();
  const size_t rest = sent.find("Announcer :The Bullet Makes it out of the ring!");
  const size_t object = sent.find("Wait a minute.. what's that in The Bullet hand?");
  const size_t blow = sent.find("Announcer : Wow! What a blow!");
  const size_t move = sent.find("Announcer : The Bullet has 'em a beautiful leg lock.");
  // A search that fails gives the largest position, so the ordering checks alone could pass on
  // missing text. Checking the first and last positions makes the whole chain sound.
  ASSERT_NE(rest, std::string::npos);
  EXPECT_LT(rest, object);
  EXPECT_LT(object, blow);
  EXPECT_LT(blow, move);
  EXPECT_NE(move, std::string::npos);
  EXPECT_EQ(matchState.ScriptIndex, 2);

  // Exactly the chair's 9, so the blow brings him to 0. The opponent's strength is still 38: too
  // high to rest, low enough for the object once its used mark is cleared.
  matchState.CallerStrength = 9;
  matchState.OpponentUsedObject = 0;
  random.values = {ScriptedRandom::ForHit(1)};
  keyboard.Type("\r\r");
  EXPECT_EQ(OpponentTurn(), TurnOutcome::Decided);
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(matchState.CallerStrength, 0);
  EXPECT_EQ(matchState.ScriptIndex, 2) << "no scripted move after the knockout";
  // The earlier Sent() already took the first turn's bytes, leg lock included, so only the second
  // turn is searched here.
  EXPECT_EQ(Sent().find("leg lock"), std::string::npos);
}

// A whole match: introductions, the match screen, a hit, two rests (one refused), the object,
// the quit, the count and the result.
TEST_F(MatchFlowTest, AMatchRunsInTurnsFromTheIntroductionsToTheResult) {
  UseSnapshots();
  random.values = {ScriptedRandom::ForHit(1), ScriptedRandom::ForHit(1)};
  AnswersOverTime({"\r", "\r", "\r", "2\r", "\r", "11\r", "\r", "11\r", "12\r", "\r", "\r", "13\r",
                   "\r", "\r"});
  // The opponent's number arrives unrounded, as the opponent list returns it, and 1.4 becomes
  // record 1.
  StartMatch(1.4);

  EXPECT_EQ(matchState.OpponentRecordNumber, 1);
  // Three scripted moves were played, after the hit, the accepted rest and the object. The refused
  // rest uses no turn, and the quit ends the match before the opponent moves again.
  EXPECT_EQ(matchState.ScriptIndex, 4);
  EXPECT_EQ(matchState.CallerStrength, 0);
  // The Jaw Jacker takes 3 and the Brass Knuckles 2.
  EXPECT_EQ(matchState.OpponentStrength, 80 - 3 - 2);
  EXPECT_TRUE(keyboard.Empty());

  // Finds the earliest snapshot with a row equal to the text once trailing blanks are gone. The
  // pointer leads into the snapshot list, so it holds only while no more snapshots are added; that
  // is why it is used after the match has ended.
  const auto shotWith = [this](const std::string& text) -> const SnapshotRenderer::Shot* {
    for (const SnapshotRenderer::Shot& s : snapshots.shots) {
      for (int r = 1; r <= 23; ++r) {
        if (RowOf(s.console, r) == text) return &s;
      }
    }
    return nullptr;
  };
  const SnapshotRenderer::Shot* callerIntro = shotWith("Announcer : Here Comes Rex");
  ASSERT_NE(callerIntro, nullptr);
  EXPECT_EQ(RowOf(callerIntro->console, 2), "Commentator :  Man is he UGLY!");
  EXPECT_EQ(RowOf(callerIntro->console, 3), "Rex:Boo me");
  EXPECT_NE(callerIntro->sent.find("Cheater!"), std::string::npos) << "jeered: Rex is evil";
  EXPECT_EQ(callerIntro->sent.find("Our Hero!"), std::string::npos);

  const SnapshotRenderer::Shot* opponentIntro = shotWith("Announcer : Here Comes The Bullet");
  ASSERT_NE(opponentIntro, nullptr);
  EXPECT_EQ(RowOf(opponentIntro->console, 2), "Commentator :  Man is he HUGE!");
  EXPECT_EQ(RowOf(opponentIntro->console, 3), "The Bullet:You Red Neck Hicks Shut Up!!");
  // Snapshots hold all bytes sent so far, so the caller's introduction is cut off; otherwise the
  // jeers for Rex would be found here too.
  const std::string sinceCaller = opponentIntro->sent.substr(callerIntro->sent.size());
  EXPECT_NE(sinceCaller.find("Our Hero!"), std::string::npos) << "cheered: The Bullet is good";
  EXPECT_EQ(sinceCaller.find("Cheater!"), std::string::npos);

  const SnapshotRenderer::Shot* first = shotWith("Please Select Move :");
  ASSERT_NE(first, nullptr);
  const std::string rule(77, '-');
  // The low four bits of the attribute are the text colour. Column 53 on row 17 lies within the
  // caller's strength number.
  EXPECT_EQ(first->console.At(4, 1).attr & 0x0F, 5);
  EXPECT_EQ(first->console.At(17, 53).attr & 0x0F, 15);
  // The caller's copy: his bytes so far, drawn by the same ANSI interpreter.
  LocalConsole callerView;
  // Replaying the bytes on a fresh console shows that the caller and the sysop see the same twenty
  // rows.
  callerView.Write(first->sent);
  std::string screen, callerScreen;
  for (int r = 1; r <= 20; ++r) {
    screen += RowOf(first->console, r) + "\n";
    callerScreen += RowOf(callerView, r) + "\n";
  }
  EXPECT_EQ(callerScreen, screen);
  EXPECT_EQ(callerView.At(17, 53).attr & 0x0F, 15);
  EXPECT_EQ(screen,
            "Announcer :\n"
            "Commentator :\n"
            "\n"
            "Rex:Come here\n"
            "The Bullet:I'm gonna kick your butt boy!\n" +
                rule +
                "\n"
                " Move Selections :\n"
                " [1] Tasmanian Toe Hold     [2] Jaw Jacker\n"
                " [3] Clothes Line           [4] Drop Kick\n"
                " [5] Atomic Pile Driver     [6] Jump Off Top Rope\n"
                " [7] Camel                  [8] Sleeper\n"
                " [9] Full Nelson            [10] Leg Lock\n"
                " [11] Rest                  [12] Use Illegal Weapon\n"
                " [13] Quit Back to Main Menu\n" +
                rule + "\nPlease Select Move :\n" + Label("Rex", 80) + "\n" + kBlocks + "\n" +
                Label("The Bullet", 80) + "\n" + kBlocks + "\n");

  // After the hit: the opponent's bar is cut, his lines stay while Rex is prompted again.
  const SnapshotRenderer::Shot* afterLegLock =
      shotWith("Announcer : The Bullet has 'em a beautiful leg lock.");
  ASSERT_NE(afterLegLock, nullptr);
  EXPECT_EQ(RowOf(afterLegLock->console, 16), "Please Select Move :");
  EXPECT_EQ(RowOf(afterLegLock->console, 17), Label("Rex", 79));
  EXPECT_EQ(RowOf(afterLegLock->console, 19), Label("The Bullet", 77));
  // A bar is not as long as its number: after this exchange 77 leaves 73 cells and 79 leaves 77.
  EXPECT_EQ(RowOf(afterLegLock->console, 20), kBlocks.substr(0, 73));
  EXPECT_EQ(RowOf(afterLegLock->console, 18), kBlocks.substr(0, 77));

  ASSERT_NE(shotWith("Announcer :Rex Tries to get out of the ring"), nullptr);
  ASSERT_NE(shotWith("Commentator : Tolver, it looks like a ...Brass Knuckles"), nullptr);
  ASSERT_NE(shotWith("Announcer :The Bullet has Rex shoulders Pinned!"), nullptr);
  // Read from the console as the match left it, not from a snapshot.
  EXPECT_EQ(Row(1), "Announcer :The Bullet has WON the Match!");
}

// A win adds 1 to the winner's wins and score and takes 1 from the loser's score; a loss adds 1 to
// the caller's losses. Fields come back four characters wide, and a rewritten number that is not
// negative has a leading blank. So a loss turns " 1" into " 2  ", while an untouched "0" reads "0
// ".
TEST_F(MatchFlowTest, TheResultIsWrittenToBothRecords) {
  struct Case {
    const char* how;
    const char* answers;
    int16_t opponentStrength;
    const char* callerLosses;  // the caller starts at Wins "0", Losses this, Score
    const char* callerScore;
    const char* wins;
    const char* losses;
    const char* score;
    const char* opponentWins;
    const char* opponentScore;
  };
  const Case cases[] = {
      {"won by a leg lock", "\r\r\r10\r\r\r", 1, "0", "0", " 1  ", "0   ", " 1  ", "0   ", "-1  "},
      {"quit", "\r\r\r13\r\r\r", 80, "0", "0", "0   ", " 1  ", "-1  ", " 1  ", " 1  "},
      {"quit into a negative score", "\r\r\r13\r\r\r", 80, " 1", "-1", "0   ", " 2  ", "-2  ",
       " 1  ", " 1  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The file still holds the result of the case before, so both wrestlers' counts are set again
    // each time.
    std::vector<WrestlerRecord> all = ReadPlayers();
    all[2].Wins = "0";
    all[2].Losses = c.callerLosses;
    all[2].Score = c.callerScore;
    all[0].Wins = all[0].Losses = all[0].Score = "0";
    WritePlayers(all);
    const std::vector<WrestlerRecord> before = ReadPlayers();
    // A quit leaves the caller at strength 0, so the state is reset between cases. The opponent's
    // strength is set after that and StartMatch keeps it: with 1 left, a single leg lock wins.
    ResetMatch();
    matchState.OpponentStrength = c.opponentStrength;
    keyboard.Type(c.answers);
    StartMatch(1);
    EXPECT_TRUE(keyboard.Empty());
    EXPECT_EQ(doorSession.node.activity, "match against The Bullet");  // as --nodes shows it
    const std::vector<WrestlerRecord> after = ReadPlayers();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].Wins, c.wins);
    EXPECT_EQ(after[2].Losses, c.losses);
    EXPECT_EQ(after[2].Score, c.score);
    EXPECT_EQ(after[0].Wins, c.opponentWins);
    EXPECT_EQ(after[0].Score, c.opponentScore);
    EXPECT_EQ(EncodeRecord(after[1]), EncodeRecord(before[1])) << "record 2 is not touched";
  }
}

}  // namespace

namespace {

// Players notes the owners REX and OPP with their numbers 4 and 5. Removing record 3 moves both up
// by one, and SideRecord finds each by owner and corrects the stored number.
TEST_F(MatchTest, BothSidesAreFollowedWhereTheSysopsRemovalMovedThem) {
  WrestlerRecord opponent = MakeWrestler("OPP", "Opponent");
  // A script of its own lets the check tell this record from its neighbours.
  opponent.MoveScript = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  WritePlayers({MakeWrestler("DUMMY1", "The Bullet"), MakeWrestler("DUMMY2", "Heart Throb"),
                MakeWrestler("GONE", "Leaving"), MakeWrestler("REX", "Rex"), opponent});
  Players(4, 5, "Rex", "Opponent");
  ASSERT_EQ(RemoveOwnerRecord([](std::string_view owner) { return owner == "GONE"; }), 3);
  EXPECT_EQ(SideRecord(Side::Opponent).MoveScript, opponent.MoveScript);
  EXPECT_EQ(matchState.OpponentRecordNumber, 4);
  EXPECT_EQ(TrimRight(SideRecord(Side::Caller).OwnerName), "REX");
  EXPECT_EQ(matchState.CallerRecordNumber, 3);
  // A wrestler no longer stored is read by its number, as before.
  ASSERT_TRUE(RemoveOwnerRecord([](std::string_view owner) { return owner == "REX"; }));
  // With REX gone, no owner matches, and number 3 now belongs to OPP, who moved up from 4.
  EXPECT_EQ(TrimRight(SideRecord(Side::Caller).OwnerName), "OPP");
}

}  // namespace
