// How large boards fare: finding the caller, the scoreboards and the opponent list on files of
// 1,000 to 1,000,000 wrestlers, the first board's first page beside the floor of reading,
// sorting and writing the same file, the score sort beside std::sort, and the peak memory of a
// process showing the boards (a fresh process, started again from this executable, so none of
// the benchmarks' memory counts).
//
//   tanglemat_bench [benchmark flags]      the timings and the memory figures
//   tanglemat_bench --boards-in DIR        shows both boards on DIR/player.dat once, for the
//                                          figure above, and leaves its VmHWM in DIR/vmhwm_kb
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/board_dir.h"
#include "door/services.h"
#include "door/session.h"
#include "game/bulletins.h"
#include "game/main_menu.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "game/wrestler_record.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/terminal.h"
#include "serial/serial_line.h"

namespace {

// A caller who throws away what arrives and answers every prompt at once: Enter at a continue
// prompt, "1" at the opponent prompt. Marks when the second board's heading goes out.
class AnsweringLine final : public SerialLine {
 public:
  void OpenPort(int16_t, int16_t&, bool) override {}
  void ClosePort() override {}
  void PurgeInput() override { pending_ = {}; }
  int16_t InputWaiting() override { return 1; }
  int16_t ReadChar() override {
    if (pending_.empty()) {
      pending_ = askedForNumber_ ? "1\r" : "\r";
      askedForNumber_ = false;
    }
    const char c = pending_.front();
    pending_.remove_prefix(1);
    return static_cast<uint8_t>(c);
  }
  int16_t CarrierLost() override { return 0; }
  void SendString(std::string_view text) override {
    if (text.find("Wish to Wrestle : ") != std::string_view::npos) askedForNumber_ = true;
    if (text.find("WINS LOSS") != std::string_view::npos && onSecondBoard) onSecondBoard();
    if (text.find("to Continue") != std::string_view::npos && onPrompt) onPrompt();
  }
  int PollFd() const override { return -1; }
  std::function<void()> onSecondBoard;
  std::function<void()> onPrompt;

 private:
  std::string_view pending_;
  bool askedForNumber_ = false;
};

// The door's services and a remote ANSI caller with time to spare, as main would set them up.
struct BenchDoor {
  BenchDoor() {
    ResetDoorState();
    ResetGameState();
    InstallServices({clock, console, renderer, keyboard, line});
    doorSession.terminal.localMode = 0;
    doorSession.terminal.localDisplay = -1;
    doorSession.terminal.ansiMode = doorSession.terminal.colourMode = -1;
    doorSession.port.open = true;
    doorSession.cursor.row = doorSession.cursor.col = 1;
    doorSession.timing.doorStartMinute = MinuteOfDay(clock);
    callerInfo.minutesAllowed = callerInfo.minutesLeft = 30000;
    callerInfo.loginMinute = MinuteOfDay(clock);
  }
  ~BenchDoor() { Services() = DoorServices{}; }
  SystemClock clock;
  LocalConsole console;
  NullRenderer renderer;
  NoKeyboard keyboard;
  AnsweringLine line;
};

// player.dat of count wrestlers "Caller n" with scores -spread..spread.
void WriteWrestlers(int count, int spread = 3) {
  std::mt19937 gen(7);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(count) * kWrestlerRecordSize);
  WrestlerRecord r;
  r.Wins = r.Losses = "0";
  r.Alignment = 1;
  r.IllegalObject = 2;
  r.MoveScript = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.ObjectTime = r.RestTime = 40;
  for (int n = 1; n <= count; ++n) {
    r.OwnerName = "Caller " + std::to_string(n);
    r.WrestlerName = "Wrestler " + std::to_string(n);
    r.Score = CounterText(std::uniform_int_distribution<int>(-spread, spread)(gen));
    const RecordBytes record = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  ReplaceFileContents(kPlayerFileName, bytes);
}

void BM_FindCallerRecord(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)));
  const std::string last = "Caller " + std::to_string(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindCallerRecord(last));
  }
}
BENCHMARK(BM_FindCallerRecord)->Arg(100000)->Unit(benchmark::kMillisecond);

// Both boards, scores.fmt rebuilt; first_board_ms is the first board alone.
void BM_Scoreboards(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)));
  double firstBoardMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    door.line.onSecondBoard = [&] {
      firstBoardMs +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    };
    ShowScoreboards();
  }
  state.counters["first_board_ms"] =
      benchmark::Counter(firstBoardMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Scoreboards)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every bulletin as written after a match: player.dat read, the first board sorted, the three
// boards in their four forms each replaced whole, with a page of bouts. The figure is the
// process's CPU time (the rename and the writes' system time included); bytes_written is what
// the twelve files hold.
void BM_WriteBulletins(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)));
  const std::vector<BoutSummary> bouts(
      21, {"12-26-26 04:33", 2, "Wrestler 1", "Wrestler 2", "Wrestler 2"});
  for (auto _ : state) WriteBulletins("bulletins", {"Night Owl", bouts});
  double bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("bulletins")) {
    bytes += static_cast<double>(entry.file_size());
  }
  state.counters["bytes_written"] = bytes;
}
BENCHMARK(BM_WriteBulletins)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The floor of the same: the twelve files' bytes, made beforehand, each replaced the same way
// (64 KB pieces, renamed over the old file).
void BM_WriteBulletinsFloor(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)));
  WriteBulletins("bulletins", {"Night Owl", {}});
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator("bulletins")) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace_back(entry.path().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  for (auto _ : state) {
    for (const auto& file : files) {
      const std::string& bytes = file.second;
      ReplaceFileStreamed(
          file.first,
          [&bytes](const FileSink& write) {
            for (size_t at = 0; at < bytes.size(); at += 65536) {
              write(std::string_view(bytes).substr(at, 65536));
            }
          },
          Durability::RenameOnly, WhenFolderClosed::Fail);
    }
  }
}
BENCHMARK(BM_WriteBulletinsFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The first board's first page: from the question's answer to the first continue prompt, on
// wrestlers of 3 distinct scores (as on a real board: new ones start at 0 and move by one).
void BM_FirstBoardPage(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)), 1);
  struct PageShown {};
  door.line.onPrompt = [] { throw PageShown{}; };
  for (auto _ : state) {
    try {
      ShowScoreboards();
    } catch (const PageShown&) {
    }
  }
}
BENCHMARK(BM_FirstBoardPage)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor of the same work: player.dat read in large blocks, each record's name and score
// put out as its line, the (score, record) keys sorted with std::sort, the text written.
void BM_ReadSortWriteFloor(benchmark::State& state) {
  BoardDir dir;
  WriteWrestlers(static_cast<int>(state.range(0)), 1);
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> in(kBlock / kWrestlerRecordSize * kWrestlerRecordSize);
  for (auto _ : state) {
    std::vector<uint64_t> keys;
    std::string out;
    FILE* players = std::fopen(kPlayerFileName, "rb");
    FILE* scores = std::fopen("floor.fmt", "wb");
    uint32_t record = 0;
    for (size_t got = 0; (got = std::fread(in.data(), 1, in.size(), players)) > 0;) {
      for (size_t at = 0; at + kWrestlerRecordSize <= got; at += kWrestlerRecordSize) {
        const char* r = in.data() + at;
        out.append(r + 30, 50).append(r + 88, 4).append("\r\n");
        const int value = std::atoi(std::string(r + 88, 4).c_str());
        keys.push_back((static_cast<uint64_t>(32767 - value) << 32) | record++);
      }
      if (out.size() >= kBlock) {
        std::fwrite(out.data(), 1, out.size(), scores);
        out.clear();
      }
    }
    out.append("\r\n");
    std::fwrite(out.data(), 1, out.size(), scores);
    std::fclose(scores);
    std::fclose(players);
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_ReadSortWriteFloor)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole opponent list (a continue prompt after every 18) and the number typed.
void BM_OpponentList(benchmark::State& state) {
  BoardDir dir;
  BenchDoor door;
  WriteWrestlers(static_cast<int>(state.range(0)));
  matchState.CallerRecordNumber = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ChooseOpponent());
  }
}
BENCHMARK(BM_OpponentList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first board's sort alone, on entries as compact as the board's own, of 3 distinct scores;
// std::sort of the same entries, highest first, is the floor.
struct SortEntry {
  int32_t where;
  int16_t value;
};

std::vector<SortEntry> SortTable(int64_t n) {
  std::mt19937 gen(7);
  std::vector<SortEntry> table(static_cast<size_t>(n));
  for (size_t k = 0; k < table.size(); ++k) {
    table[k] = {static_cast<int32_t>(k),
                static_cast<int16_t>(std::uniform_int_distribution<int>(-1, 1)(gen))};
  }
  return table;
}

void BM_SortScores(benchmark::State& state) {
  const std::vector<SortEntry> table = SortTable(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SortEntry> t = table;
    state.ResumeTiming();
    SortScores(t, 1, static_cast<int32_t>(t.size()));
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_SortScores)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_StdSortFloor(benchmark::State& state) {
  const std::vector<SortEntry> table = SortTable(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<SortEntry> t = table;
    state.ResumeTiming();
    std::sort(t.begin(), t.end(),
              [](const SortEntry& a, const SortEntry& b) { return a.value > b.value; });
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_StdSortFloor)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond);

// Arg: wrestlers, or 0 for a 1 GB sparse player.dat (all zero bytes, 5,965,232 records).
void BM_BoardsPeakMemory(benchmark::State& state) {
  BoardDir dir;
  if (state.range(0) > 0) {
    WriteWrestlers(static_cast<int>(state.range(0)));
  } else {
    std::ofstream(kPlayerFileName).close();
    std::filesystem::resize_file(kPlayerFileName, 1ULL << 30);
  }
  ChildFigures peak;
  for (auto _ : state) peak = RunSelfIn("--boards-in", dir.path());
  if (peak.hwmMegabytes < 0) state.SkipWithError("the boards' process failed");
  state.counters["peak_MB"] = peak.hwmMegabytes;
  state.counters["maxrss_MB"] = peak.maxrssMegabytes;
}
BENCHMARK(BM_BoardsPeakMemory)
    ->Arg(2)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int ShowBoardsIn(const char* dir) {
  std::filesystem::current_path(dir);
  BenchDoor door;
  try {
    ShowScoreboards();
  } catch (...) {
    return 1;
  }
  return WritePeakMemory();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--boards-in") == 0) return ShowBoardsIn(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
