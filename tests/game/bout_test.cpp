// The bout log, the replay of a bout from it, and the news a returning caller gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "door/services.h"
#include "game/bout_commands.h"
#include "game/bout_log.h"
#include "game/bout_recording.h"
#include "game/match.h"
#include "game/match_engine.h"
#include "game/news.h"
#include "game/player_file.h"
#include "game/replay.h"
#include "platform/files.h"
#include "tests/game/match_fixture.h"

namespace {

BoutRecord SampleBout(int64_t millis, const std::string& caller, const std::string& opponent) {
  BoutRecord b;
  b.localMillis = millis;
  b.node = 2;
  b.callerRecord = 3;
  b.opponentRecord = 1;
  b.callerOwner = caller;
  b.opponentOwner = opponent;
  b.winner = BoutWinner::Caller;
  b.callerStrength = 12;
  b.opponentStrength = -3;
  b.caller = MakeWrestler(caller, "Wrestler of " + caller, 1);
  b.opponent = MakeWrestler(opponent, "Wrestler of " + opponent, 2);
  b.draws.states = {0x0123456789ABCDEFULL, 42};
  b.draws.hits = {1, 10, 5};
  b.choices = {2, 0, 13};
  return b;
}

int64_t FileSize(const char* name) {
  return std::filesystem::exists(name) ? static_cast<int64_t>(std::filesystem::file_size(name))
                                       : -1;
}

std::vector<int64_t> TimesNewestFirst(int32_t keep) {
  std::vector<int64_t> times;
  ForEachBoutNewestFirst(keep, [&](const BoutRecord& b) {
    times.push_back(b.localMillis);
    return true;
  });
  return times;
}

class BoutLogTest : public MatchTest {};

TEST_F(BoutLogTest, ARecordComesBackAsWrittenAndADamagedOneIsNoRecord) {
  const BoutRecord b = SampleBout(1'700'000'000'000, "ANN", "BOB");
  const BoutBytes bytes = EncodeBout(b);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), "BOUT");
  // The scan's fields stand first, readable without decoding the rest.
  EXPECT_EQ(BoutTimeOf(bytes.data()), b.localMillis);
  EXPECT_EQ(BoutOpponentOwnerOf(bytes.data()), "BOB");
  const std::optional<BoutRecord> back = DecodeBout(bytes.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 2);
  EXPECT_EQ(back->callerRecord, 3);
  EXPECT_EQ(back->opponentRecord, 1);
  EXPECT_EQ(back->callerOwner, "ANN");
  EXPECT_EQ(back->winner, BoutWinner::Caller);
  EXPECT_EQ(back->callerStrength, 12);
  EXPECT_EQ(back->opponentStrength, -3);
  EXPECT_EQ(EncodeRecord(back->caller), EncodeRecord(b.caller));
  EXPECT_EQ(EncodeRecord(back->opponent), EncodeRecord(b.opponent));
  EXPECT_EQ(back->draws.states, b.draws.states);
  EXPECT_EQ(back->draws.hits, b.draws.hits);
  EXPECT_EQ(back->choices, b.choices);
  EXPECT_TRUE(back->replayable);

  for (size_t at : {size_t{0}, size_t{9}, size_t{500}, kBoutRecordSize - 1}) {
    BoutBytes damaged = bytes;
    damaged[at] ^= 0x10;
    EXPECT_FALSE(DecodeBout(damaged.data())) << "byte " << at;
  }

  // A match too long for the record keeps its result, not its replay.
  BoutRecord longOne = b;
  longOne.choices.assign(600, 10);
  const std::optional<BoutRecord> kept = DecodeBout(EncodeBout(longOne).data());
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->replayable);
  EXPECT_EQ(kept->winner, BoutWinner::Caller);
  EXPECT_TRUE(kept->choices.empty());
  BoutRecord drawnByATest = b;
  drawnByATest.draws.exact = false;
  EXPECT_FALSE(DecodeBout(EncodeBout(drawnByATest).data())->replayable);
}

TEST_F(BoutLogTest, ABoutWithAnotherBoardsWrestlerKeepsTheHomesAndALocalOneAllItsRoom) {
  const BoutRecord local = SampleBout(1'700'000'000'000, "ANN", "BOB");
  EXPECT_EQ(EncodeBout(local)[4], 1);  // as every record written before the circuit
  BoutRecord away = local;
  away.opponentHome = "21:1/102.7";
  const BoutBytes bytes = EncodeBout(away);
  EXPECT_EQ(bytes[4], 2);
  const std::optional<BoutRecord> back = DecodeBout(bytes.data());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->callerHome, "");
  EXPECT_EQ(back->opponentHome, "21:1/102.7");
  EXPECT_EQ(back->choices, local.choices);
  EXPECT_EQ(back->draws.hits, local.draws.hits);
  EXPECT_TRUE(back->replayable);
  away.callerHome = "65535:65535/65535";
  EXPECT_EQ(DecodeBout(EncodeBout(away).data())->callerHome, "65535:65535/65535");
  BoutRecord notAnAddress = local;
  notAnAddress.callerHome = "somewhere";
  EXPECT_EQ(EncodeBout(notAnAddress), EncodeBout(local));

  // The replay's room: choices and hits together, 500 bytes, 484 beside the homes.
  struct Case {
    bool withHome;
    size_t choices;
    bool replayable;
  };
  for (const Case c : {Case{false, 497, true}, Case{false, 498, false}, Case{true, 481, true},
                       Case{true, 482, false}}) {
    BoutRecord b = c.withHome ? away : local;
    b.choices.assign(c.choices, 7);  // and the 3 hits
    const std::optional<BoutRecord> decoded = DecodeBout(EncodeBout(b).data());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->replayable, c.replayable) << c.withHome << " " << c.choices;
    if (c.replayable) {
      EXPECT_EQ(decoded->choices, b.choices);
    }
  }
}

TEST_F(BoutLogTest, TheLogKeepsTheNewestBoutsAcrossItsRotation) {
  for (int64_t t = 1; t <= 7; ++t) AppendBout(SampleBout(t, "ANN", "BOB"), 3);
  // bouts.dat filled to 3 twice and rotated: 4..6 in bouts.old, 7 in bouts.dat.
  EXPECT_EQ(FileSize(kBoutLogName), static_cast<int64_t>(kBoutRecordSize));
  EXPECT_EQ(FileSize(kOldBoutLogName), static_cast<int64_t>(3 * kBoutRecordSize));
  EXPECT_EQ(TimesNewestFirst(3), (std::vector<int64_t>{7, 6, 5}));
  EXPECT_EQ(TimesNewestFirst(100), (std::vector<int64_t>{7, 6, 5, 4}));

  // A tail that is no whole record (a full disk, another program) is cut off by the next
  // append; a damaged record is passed over by the readers.
  {
    std::ofstream out(kBoutLogName, std::ios::binary | std::ios::app);
    out << "torn";
  }
  AppendBout(SampleBout(8, "ANN", "BOB"), 3);
  EXPECT_EQ(FileSize(kBoutLogName), static_cast<int64_t>(2 * kBoutRecordSize));
  {
    std::fstream io(kOldBoutLogName, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(kBoutRecordSize) + 100);
    io << "x";
  }
  EXPECT_EQ(TimesNewestFirst(100), (std::vector<int64_t>{8, 7, 6, 4}));
}

TEST_F(BoutLogTest, ReturningCallersNewsIsTheirWrestlersBoutsSinceTheLastVisit) {
  EXPECT_EQ(TakeLastVisit("ANN", 1000), std::nullopt);
  EXPECT_EQ(TakeLastVisit("BOB", 1500), std::nullopt);
  EXPECT_EQ(TakeLastVisit("ANN", 5000), 1000);
  EXPECT_EQ(TakeLastVisit("ANN", 6000), 5000);
  EXPECT_EQ(FileSize(kVisitsName), static_cast<int64_t>(2 * kVisitRecordSize));

  AppendBout(SampleBout(900, "BOB", "ANN"), 100);   // before the visit
  AppendBout(SampleBout(2000, "BOB", "ANN"), 100);  // ANN's wrestler fought by BOB
  AppendBout(SampleBout(3000, "ANN", "BOB"), 100);  // ANN fought; no news for ANN
  BoutRecord third = SampleBout(4000, "CAT", "ANN");
  third.winner = BoutWinner::Opponent;
  third.node = 5;
  AppendBout(third, 100);
  const std::vector<BoutRecord> news = BoutsSince("ANN", 1000, 100);
  ASSERT_EQ(news.size(), 2u);
  EXPECT_EQ(news[0].localMillis, 4000);
  EXPECT_EQ(news[1].localMillis, 2000);
  EXPECT_TRUE(BoutsSince("ANN", 5000, 100).empty());

  clock.Set(LocalMillisOf({.year = 2026, .month = 12, .day = 24, .hour = 21, .minute = 5}));
  BoutRecord shown = third;
  shown.localMillis = clock.LocalMillis();
  EXPECT_EQ(NewsLine(1, shown),
            "[^ 1 ^] 12-24-2026 21:05  node 5    Wrestler of CAT          ^you WON^");
  shown.winner = BoutWinner::Caller;
  EXPECT_NE(NewsLine(12, shown).find("`you LOST`"), std::string::npos);
}

// A bout log that cannot be written (a folder under its name) is logged; the result stands and
// the session goes on.
TEST_F(BoutLogTest, AFaultOfTheBoutLogCostsNeitherTheResultNorTheSession) {
  WritePlayers({MakeWrestler("ANN", "Annie"), MakeWrestler("BOB", "Bobby")});
  Players(1, 2, "Annie", "Bobby");
  std::filesystem::create_directory(kBoutLogName);
  matchState.CallerStrength = 10;
  matchState.OpponentStrength = 0;
  const BoutStart start = StartBout(MakeWrestler("ANN", "Annie"), MakeWrestler("BOB", "Bobby"));
  EXPECT_NO_THROW(RecordTheMatch(start));
  EXPECT_EQ(CounterValue(ReadPlayers()[0].Wins), 1);
  EXPECT_EQ(CounterValue(ReadPlayers()[1].Losses), 1);
  const std::optional<std::string> log = ReadWholeFile("LINTEL.ERR");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("160"), std::string::npos) << *log;
}

// The end of a match killed with SIGKILL at 100 moments: the result and the bout written again
// and again (the log rotating every five), then the process killed. Every bout on disk is a
// whole record, and the newest is of a result that player.dat holds: at most the killed
// match's bout is missing.
TEST_F(BoutLogTest, KilledAnywhereInTheRecordingABoutNeverOutrunsItsResult) {
  doorSession.startUp.settings.boutsKept = 5;
  std::mt19937 pick(2112);
  for (int moment = 0; moment < 100; ++moment) {
    std::filesystem::remove(kBoutLogName);
    std::filesystem::remove(kOldBoutLogName);
    WritePlayers({MakeWrestler("ANN", "Annie"), MakeWrestler("BOB", "Bobby")});
    Players(1, 2, "Annie", "Bobby");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int64_t match = 1;; ++match) {
        matchState.CallerStrength = 10;
        matchState.OpponentStrength = 0;
        const BoutStart start = StartBout(MakeWrestler("ANN", "Annie"), MakeWrestler("BOB"));
        clock.Set(match);  // the bout's time: the match's number, the caller's wins after it
        RecordTheMatch(start);
      }
    }
    usleep(200 + static_cast<useconds_t>(pick() % 4000));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    const int64_t wins = CounterValue(ReadPlayers()[0].Wins);
    for (const char* name : {kBoutLogName, kOldBoutLogName}) {
      ASSERT_EQ(std::max<int64_t>(FileSize(name), 0) % static_cast<int64_t>(kBoutRecordSize), 0)
          << name << " at kill " << moment;
    }
    std::vector<int64_t> times;
    ForEachBoutImageNewestFirst(100, [&](const uint8_t* record) {
      EXPECT_TRUE(DecodeBout(record)) << "a torn record at kill " << moment;
      times.push_back(BoutTimeOf(record));
      return true;
    });
    if (times.empty()) {
      ASSERT_LE(wins, 1) << "kill " << moment;
      continue;
    }
    ASSERT_TRUE(times.front() == wins || times.front() == wins - 1)
        << "newest bout " << times.front() << ", wins " << wins << ", kill " << moment;
    for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i], times[i - 1] - 1);
  }
}

// The caller's pace in a replay: a wait runs out, or Enter ends it early; any other key leaves.
TEST_F(BoutLogTest, TheCallersReplayGoesOnAtEnterOrItsTimeAndEndsAtAnyOtherKey) {
  const int64_t start = clock.LocalMillis();
  EXPECT_TRUE(CallerReplayWait(3));
  EXPECT_GE(clock.LocalMillis() - start, 3000);
  keyboard.Type("\r");
  EXPECT_TRUE(CallerReplayWait(3));
  keyboard.Type("q");
  EXPECT_FALSE(CallerReplayWait(3));
  EXPECT_TRUE(keyboard.Empty());
  EXPECT_EQ(doorSession.input.promptPending, 0);
  EXPECT_EQ(Sent().find("\r\n"), std::string::npos) << "the waits move no cursor";
}

// A whole live match through the caller's line, with the real source's draws, then its bout
// replayed from bouts.dat: the screens at every wait are the same, cell for cell.
class ReplayTest : public MatchTest {
 protected:
  ReplayTest() {
    InstallRandomSource(nullptr);
    WrestlerRecord bullet = MakeWrestler("DUMMY1", "The Bullet", 2);
    bullet.MoveScript = {4, 5, 6, 3, 2, 1, 7, 8, 9, 10};
    bullet.ObjectTime = 40;
    bullet.RestTime = 30;
    WrestlerRecord rex = MakeWrestler("REX", "Rex", 1);
    rex.IllegalObject = 6;
    WritePlayers({bullet, MakeWrestler("DUMMY2", "Universal Heart Throb", 1), rex});
    matchState.CallerRecordNumber = 3;
    matchState.CallerOwner = "REX";
  }
  static std::vector<std::string> Screens(const std::vector<SnapshotRenderer::Shot>& shots,
                                          size_t from, size_t to) {
    std::vector<std::string> screens;
    for (size_t i = from; i < to; ++i) {
      std::string cells;
      for (int r = 1; r <= 23; ++r) {
        for (int c = 1; c <= 80; ++c) {
          const Cell cell = shots[i].console.At(r, c);
          cells += static_cast<char>(cell.ch);
          cells += static_cast<char>(cell.attr);
        }
      }
      if (screens.empty() || screens.back() != cells) screens.push_back(cells);
    }
    return screens;
  }
  static std::string Text(const std::string& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); i += 2) {
      text += cells[i];
      if ((i / 2) % 80 == 79) text += '\n';
    }
    return text;
  }
};

TEST_F(ReplayTest, AReplayShowsTheLiveMatchsScreensCellForCell) {
  UseSnapshots();
  std::vector<std::string> answers = {"\r", "\r", "\r"};
  // Moves, a refused answer, a rest, the object, then the quit: whatever the draws give, the
  // match ends by the quit at the latest.
  for (const char* a : {"5\r", "x\r", "11\r", "12\r", "4\r", "3\r", "9\r", "13\r"}) {
    answers.push_back(a);
    for (int i = 0; i < 6; ++i) answers.push_back("\r");
  }
  // Ten seconds apart, longer than the count: the door waits at every prompt, as for a caller.
  int64_t at = clock.LocalMillis();
  for (const std::string& a : answers) {
    at += 10000;
    for (char ch : a) keyboard.PressAt(at, static_cast<uint8_t>(ch));
    clock.AddWake(at);
  }
  StartMatch(1);
  const size_t liveShots = snapshots.shots.size();

  std::optional<BoutRecord> bout;
  ForEachBoutNewestFirst(1, [&](const BoutRecord& b) {
    bout = b;
    return false;
  });
  ASSERT_TRUE(bout);
  EXPECT_TRUE(bout->replayable);
  EXPECT_EQ(bout->callerOwner, "REX");
  EXPECT_EQ(bout->opponentOwner, "DUMMY1");
  EXPECT_EQ(bout->callerStrength, matchState.CallerStrength);
  EXPECT_EQ(bout->opponentStrength, matchState.OpponentStrength);
  EXPECT_EQ(bout->draws.states.size(), 2u) << "the two crowds";
  const std::vector<WrestlerRecord> before = ReadPlayers();

  int waits = 0;
  const bool whole = ReplayBout(*bout, [&](int) {
    ++waits;
    FlushScreens();
    return true;
  });
  EXPECT_TRUE(whole);
  EXPECT_GT(waits, 10);
  EXPECT_EQ(EncodeRecord(ReadPlayers()[0]), EncodeRecord(before[0])) << "a replay records nothing";
  EXPECT_EQ(TimesNewestFirst(10).size(), 1u);

  // The live screens from the first introduction on (the opponent list's prompt before it).
  std::vector<std::string> live = Screens(snapshots.shots, 0, liveShots);
  const std::vector<std::string> replay =
      Screens(snapshots.shots, liveShots, snapshots.shots.size());
  ASSERT_GE(live.size(), replay.size());
  EXPECT_EQ(live.size() - replay.size(), 1u) << "the opponent list's prompt before the match";
  EXPECT_GT(replay.size(), 20u);
  live.erase(live.begin(), live.end() - static_cast<std::ptrdiff_t>(replay.size()));
  for (size_t i = 0; i < replay.size(); ++i) {
    ASSERT_EQ(Text(replay[i]), Text(live[i])) << "screen " << i;
    ASSERT_EQ(replay[i], live[i]) << "colours of screen " << i;
  }

  // The sysop's commands: the listing, and the same bout as text.
  std::ostringstream list, plain, err;
  EXPECT_EQ(ListBouts(list, err), 0);
  EXPECT_NE(list.str().find("   1  "), std::string::npos) << list.str();
  EXPECT_NE(list.str().find("Rex (REX)"), std::string::npos) << list.str();
  EXPECT_EQ(ReplayBoutCommand("1", true, plain, err), 0) << err.str();
  EXPECT_EQ(ReplayBoutCommand("2", true, plain, err), 1);
  const std::string text = plain.str();
  const size_t intro = text.find("Announcer : Here Comes Rex\n");
  EXPECT_NE(intro, std::string::npos);
  EXPECT_LT(intro, text.find("has WON the Match!"));

  // Left at the third wait: the session's match is as it was.
  matchState.CallerStrength = 77;
  int left = 0;
  EXPECT_FALSE(ReplayBout(*bout, [&](int) { return ++left < 3; }));
  EXPECT_EQ(left, 3);
  EXPECT_EQ(matchState.CallerStrength, 77);
}

}  // namespace
