#pragma once
// Shared by the match and scoreboard tests: a remote ANSI caller, fresh game state, scripted
// draws, and player.dat written byte for byte.
#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/match_state.h"
#include "game/random_source.h"
#include "game/wrestler_record.h"
#include "platform/number_text.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"
#include "tests/support/guarded_keyboard.h"
#include "tests/support/wrestlers.h"

// Hands out the draws a test queues; counts the reseeds and the draws taken.
class ScriptedRandom final : public RandomSource {
 public:
  void Seed(int64_t) override { ++seeds; }
  double Next() override {
    ++draws;
    if (values.empty()) return fallback;
    const double v = values.front();
    values.pop_front();
    return v;
  }
  // The number that HitDraw turns into d (1..10).
  static double ForHit(int d) { return (d % 10) / 10.0 + 0.05; }
  void QueueHit(int d) { values.push_back(ForHit(d)); }

  std::deque<double> values;
  double fallback = 0.5;
  int seeds = 0, draws = 0;
};

// Keeps what both screens showed each time the door brought them up to date (before every
// wait), with the time: what was on view while the door waited.
class SnapshotRenderer final : public ConsoleRenderer {
 public:
  struct Shot {
    int64_t millis;
    std::string sent;  // the caller's bytes so far
    LocalConsole console;
  };
  void Present(LocalConsole& c) override {
    // A wait that shows nothing new (a second pass of the same prompt) is not kept.
    if (shots.empty() || shots.back().sent != line->line.Sent()) {
      shots.push_back({clock->LocalMillis(), line->line.Sent(), c});
    }
    c.MarkDrawn();
  }
  void Suspend() override {}
  void Resume(LocalConsole& c) override { c.MarkDrawn(); }
  FakeClock* clock = nullptr;
  FakeLine* line = nullptr;
  std::vector<Shot> shots;
};

class MatchTest : public DoorTest {
 protected:
  MatchTest() {
    ResetGameState();
    InstallRandomSource(&random);
    RemoteCaller(true, true);
    GiveCallerTime(clock);  // the kit's watch stays out of the match
    Services().keyboard = &guarded;
  }
  ~MatchTest() override { InstallRandomSource(nullptr); }

  void WritePlayers(const std::vector<WrestlerRecord>& records) {
    std::ofstream out("player.dat", std::ios::binary | std::ios::trunc);
    for (const WrestlerRecord& r : records) {
      const RecordBytes bytes = EncodeRecord(r);
      out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  std::vector<WrestlerRecord> ReadPlayers() const {
    std::ifstream in("player.dat", std::ios::binary);
    std::vector<WrestlerRecord> out;
    RecordBytes bytes;
    while (in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
      out.push_back(DecodeRecord(bytes.data()));
    }
    return out;
  }
  // Starts a match between record callerRecord and opponentRecord as the opponent list would.
  void Players(int32_t callerRecord, int32_t opponentRecord, const std::string& caller,
               const std::string& opponent) {
    matchState.CallerRecordNumber = callerRecord;
    matchState.OpponentRecordNumber = opponentRecord;
    matchState.CallerName = caller;
    matchState.OpponentName = opponent;
    // The owners as the match's start reads them, so that the result finds its wrestlers.
    const std::vector<WrestlerRecord> stored = ReadPlayers();
    const auto ownerOf = [&stored](int32_t n) {
      return n >= 1 && static_cast<size_t>(n) <= stored.size()
                 ? TrimRight(stored[static_cast<size_t>(n - 1)].OwnerName)
                 : std::string();
    };
    matchState.CallerOwner = ownerOf(callerRecord);
    matchState.OpponentOwner = ownerOf(opponentRecord);
  }
  void UseSnapshots() {
    snapshots.clock = &clock;
    snapshots.line = &line;
    Services().renderer = &snapshots;
  }
  // Answers that arrive one at a time, each a few seconds after the one before, so that the
  // door waits at every prompt and the snapshots show each screen.
  void AnswersOverTime(const std::vector<std::string>& answers) {
    int64_t at = clock.LocalMillis();
    for (const std::string& a : answers) {
      at += 5000;
      for (char ch : a) keyboard.PressAt(at, static_cast<uint8_t>(ch));
      clock.AddWake(at);
    }
  }
  // The rows of a console, trailing blanks removed.
  static std::string RowOf(const LocalConsole& c, int row) { return TrimRight(c.RowText(row)); }

  ScriptedRandom random;
  SnapshotRenderer snapshots;
  GuardedKeyboard guarded{keyboard, clock};
};
