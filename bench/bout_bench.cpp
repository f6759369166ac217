// The bout log at full size (10,000 bouts in bouts.dat and as many in bouts.old) beside a
// player.dat of 100,000 wrestlers: one bout appended (the rotation included, once in 10,000),
// the "While you were away" scan and its screen, for a caller away since the log began (every
// record looked at) and for one back after a day.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/board_dir.h"
#include "door/services.h"
#include "door/session.h"
#include "game/bout_log.h"
#include "game/match_state.h"
#include "game/news.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/terminal.h"
#include "serial/serial_line.h"

namespace {

constexpr int kWrestlers = 100000;
constexpr int32_t kKept = kDefaultBoutsKept;
constexpr int64_t kStart = 1'800'000'000'000;  // the oldest bout's time
constexpr int64_t kMinute = 60'000;

// A caller who answers Enter at once and whose bytes go nowhere.
class EnterLine final : public SerialLine {
 public:
  void OpenPort(int16_t, int16_t&, bool) override {}
  void ClosePort() override {}
  void PurgeInput() override {}
  int16_t InputWaiting() override { return 1; }
  int16_t ReadChar() override { return '\r'; }
  int16_t CarrierLost() override { return 0; }
  void SendString(std::string_view) override {}
  int PollFd() const override { return -1; }
};

struct BenchDoor {
  BenchDoor() {
    ResetDoorState();
    ResetGameState();
    DoorServices& s = Services();
    s.clock = &clock;
    s.console = &console;
    s.renderer = &renderer;
    s.keyboard = &keyboard;
    s.line = &line;
    doorSession.terminal.localDisplay = -1;
    doorSession.terminal.ansiMode = doorSession.terminal.colourMode = -1;
    doorSession.port.open = true;
    doorSession.cursor.row = doorSession.cursor.col = 1;
    callerInfo.minutesAllowed = callerInfo.minutesLeft = 30000;
  }
  ~BenchDoor() { Services() = DoorServices{}; }
  SystemClock clock;
  LocalConsole console;
  NullRenderer renderer;
  NoKeyboard keyboard;
  EnterLine line;
};

BoutRecord Bout(int64_t at, const std::string& caller, const std::string& opponent) {
  BoutRecord b;
  b.localMillis = at;
  b.node = 1;
  b.callerOwner = caller;
  b.opponentOwner = opponent;
  b.caller.OwnerName = caller;
  b.caller.WrestlerName = "Wrestler of " + caller;
  b.opponent.OwnerName = opponent;
  b.opponent.WrestlerName = "Wrestler of " + opponent;
  b.winner = BoutWinner::Caller;
  b.callerStrength = 20;
  b.opponentStrength = -2;
  b.draws.states = {1, 2};
  b.draws.hits.assign(60, 5);
  b.choices.assign(30, 5);
  return b;
}

// 100,000 wrestlers, and 20,000 bouts a minute apart among them: "Caller 7" fought in every
// 1,000th.
void FillBoard() {
  std::string players;
  WrestlerRecord r;
  r.Wins = r.Losses = r.Score = "0";
  for (int n = 1; n <= kWrestlers; ++n) {
    r.OwnerName = "Caller " + std::to_string(n);
    r.WrestlerName = "Wrestler " + std::to_string(n);
    const RecordBytes bytes = EncodeRecord(r);
    players.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  ReplaceFileContents(kPlayerFileName, players);
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> anyone(8, kWrestlers);
  for (const char* name : {kOldBoutLogName, kBoutLogName}) {
    const int64_t first = name == kOldBoutLogName ? 0 : kKept;
    std::string log;
    for (int64_t i = first; i < first + kKept - (name == kBoutLogName ? 1 : 0); ++i) {
      const std::string caller = "Caller " + std::to_string(anyone(gen));
      const std::string opponent =
          i % 1000 == 0 ? "Caller 7" : "Caller " + std::to_string(anyone(gen));
      const BoutBytes bytes = EncodeBout(Bout(kStart + i * kMinute, caller, opponent));
      log.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ReplaceFileContents(name, log);
  }
}

// One bout appended to a full log; the rotation falls due once in every 10,000.
void BM_BoutAppend(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  FillBoard();
  int64_t at = kStart + 2 * kKept * kMinute;
  for (auto _ : state) {
    AppendBout(Bout(at += kMinute, "Caller 9", "Caller 10"), kKept);
  }
}
BENCHMARK(BM_BoutAppend)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The news scan: the bouts of Caller 7's wrestler since a visit before the oldest bout (every
// record of both files looked at) or a day ago (the newest 1,440 only).
void BM_NewsScan(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  FillBoard();
  const int64_t since = state.range(0) == 0 ? kStart - 1 : kStart + (2 * kKept - 1440) * kMinute;
  size_t found = 0;
  for (auto _ : state) found = BoutsSince("Caller 7", since, kKept).size();
  state.counters["bouts_found"] = static_cast<double>(found);
}
BENCHMARK(BM_NewsScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The whole screen after the welcome: the visit taken and stored, the scan, the lines drawn
// and sent, the caller's Enter.
void BM_NewsScreen(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  FillBoard();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(kVisitsName);
    TakeLastVisit("Caller 7", kStart - 1);
    state.ResumeTiming();
    ShowNewsAfterWelcome("Caller 7");
  }
}
BENCHMARK(BM_NewsScreen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
