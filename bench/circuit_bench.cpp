// A toss of a full inbound: bundles from 10 boards carrying 10,000 events for this board's
// wrestlers and, in all, 100,000 of their own wrestlers' cards (and the same with 10,000 cards,
// to show the memory does not grow with them). Each toss runs in a fresh process, whose CPU
// time and peak memory are the figures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/board_dir.h"
#include "door/services.h"
#include "game/circuit_commands.h"
#include "game/circuit_file.h"
#include "game/player_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Cards and events are both shared out by whole division, so a count that is no multiple of 10
// loses its remainder: 100,000 cards make 10,000 in each bundle.
constexpr int kOrigins = 10;
constexpr int kHomeWrestlers = 1000;
// The origins run from 21:1/1 to 21:1/10, so none of them is ever this board's own address.
constexpr const char* kHere = "21:1/100";

WrestlerRecord Wrestler(const std::string& owner, const std::string& name) {
  WrestlerRecord r;
  r.OwnerName = owner;
  r.WrestlerName = name;
  r.Wins = r.Losses = r.Score = "0";
  r.Alignment = 1;
  r.IllegalObject = 2;
  r.CrowdTaunt = "Hear me roar";
  r.OpponentTaunt = "You are going down";
  r.MoveScript = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.ObjectTime = r.RestTime = 40;
  return r;
}

// This board's player.dat, circuit.cfg, and one bundle per origin in the inbound.
void MakeBoard(int64_t cards, int64_t events) {
  std::string bytes;
  for (int n = 1; n <= kHomeWrestlers; ++n) {
    const RecordBytes r =
        EncodeRecord(Wrestler("Caller " + std::to_string(n), "Wrestler " + std::to_string(n)));
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  ReplaceFileContents(kPlayerFileName, bytes);
  std::filesystem::create_directories("in");
  std::filesystem::create_directories("out");
  // The temporary stream is closed at the end of this statement, so the settings are on disk
  // before the toss's process starts.
  std::ofstream("circuit.cfg") << "circuit = bench\naddress = " << kHere
                               << "\ncoordinator = " << kHere
                               << "\ninbound = " << std::filesystem::absolute("in").string()
                               << "\nlink = 21:1/1 filebox "
                               << std::filesystem::absolute("out").string() << "\n";
  for (int o = 1; o <= kOrigins; ++o) {
    CircuitHeader h;
    h.circuit = "bench";
    h.origin = "21:1/" + std::to_string(o);
    h.sequence = 1;
    h.board = "Board " + std::to_string(o);
    h.madeMillis = 1'800'000'000'000;
    std::ofstream file("in/" + CircuitFileName(h), std::ios::binary);
    // The writer holds only a pointer to the file, so FinishCircuitFile has to run before the file
    // goes out of scope at the end of each round.
    CircuitWriter writer;
    writer.out = &file;
    WriteCircuitHeader(writer, h);
    for (int64_t c = 1; c <= cards / kOrigins; ++c) {
      // The origin's number is part of the owner's name, so owners are distinct over all bundles
      // ("Far 3.1", "Far 4.1"), while wrestler names such as "Stranger 1" come back in each.
      WriteCircuitCard(writer, {h.origin, 1,
                                Wrestler("Far " + std::to_string(o) + "." + std::to_string(c),
                                         "Stranger " + std::to_string(c))});
    }
    for (int64_t e = 1; e <= events / kOrigins; ++e) {
      CircuitEvent event;
      event.origin = h.origin;
      event.destination = kHere;
      event.sequence = e;
      // Event 1 goes to Caller 2, event 999 to Caller 1000 and event 1000 to Caller 1. With 10,000
      // events each bundle holds 1,000, so every home wrestler gets one from each origin, ten in
      // all.
      const int home = static_cast<int>(e % kHomeWrestlers) + 1;
      BoutRecord& b = event.bout;
      b.localMillis = 1'800'000'000'000 + e;
      b.callerOwner = "Far " + std::to_string(o) + ".1";
      b.caller = Wrestler(b.callerOwner, "Stranger 1");
      b.opponentOwner = "Caller " + std::to_string(home);
      b.opponent = Wrestler(b.opponentOwner, "Wrestler " + std::to_string(home));
      b.opponentHome = kHere;
      // Even events are won by the visitor 30 to 5, odd ones by the home wrestler. As
      // kHomeWrestlers is even, a home wrestler's result is the same in every bundle: Caller 1
      // always loses, Caller 2 always wins.
      b.callerStrength = e % 2 == 0 ? 30 : 5;
      b.opponentStrength = e % 2 == 0 ? 5 : 30;
      b.winner = e % 2 == 0 ? BoutWinner::Caller : BoutWinner::Opponent;
      b.draws.hits = {1, 2, 3, 4, 5, 6, 7, 8};
      b.choices = {1, 2, 3, 4};
      WriteCircuitEvent(writer, event);
    }
    FinishCircuitFile(writer);
  }
}

// A figure stays at -1 until it has been read, which tells a failed toss from one that applied 0
// events.
struct TossFigures {
  double cpuSeconds = -1, peakMegabytes = -1;
  double applied = -1;  // the events the toss says it applied
};

// The toss in a fresh process (the program run again with --toss-in), so its peak is its own.
TossFigures TossInChild(const std::string& dir) {
  const ChildFigures child = RunSelfIn("--toss-in", dir);
  TossFigures figures;
  if (!child.ok) return figures;
  figures.cpuSeconds = child.cpuSeconds;
  figures.peakMegabytes = child.hwmMegabytes;
  // "tossed 10 files: 10000 events applied, ..."
  std::ifstream said(dir + "/toss_out");
  std::string word;
  // Skips the words up to and including "files:", leaving the count as the next thing to read. If
  // that word never comes, the stream has already failed and applied keeps its -1.
  while (said >> word && word != "files:") {
  }
  said >> figures.applied;
  return figures;
}

// Args: foreign cards, events.
void BM_CircuitToss(benchmark::State& state) {
  BoardDir dir;
  MakeBoard(state.range(0), state.range(1));
  TossFigures figures;
  for (auto _ : state) figures = TossInChild(dir.path());
  // Catches both a child that did not exit with 0 and one whose memory figure could not be read.
  if (figures.peakMegabytes < 0) state.SkipWithError("the toss's process failed");
  state.counters["cpu_s"] = figures.cpuSeconds;
  state.counters["peak_MB"] = figures.peakMegabytes;
  state.counters["applied"] = figures.applied;
}
// One iteration only, because the board is made once before the loop and a second toss would start
// from the folder the first one left.
BENCHMARK(BM_CircuitToss)
    ->Args({100000, 10000})
    ->Args({10000, 10000})
    ->Args({100000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The child's side of TossInChild: it leaves toss_out and vmhwm_kb in the folder for the parent to
// read. The peak is taken last, so that it covers the whole toss, and a failure at either step
// becomes the exit status.
int TossIn(const char* dir) {
  std::filesystem::current_path(dir);
  SystemClock clock;
  Services().clock = &clock;
  std::ostringstream out, err;
  const int code = CircuitTossCommand(out, err);
  if (code != 0) {
    std::cerr << err.str();
    return 1;
  }
  std::ofstream("toss_out") << out.str();
  return WritePeakMemory();
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the benchmark library sees the arguments, since it would report --toss-in as
  // unrecognized. The count of 3 matches what RunSelfIn passes: program, flag, folder.
  if (argc == 3 && std::strcmp(argv[1], "--toss-in") == 0) return TossIn(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
