// What a flood of typed bytes costs the line, byte by byte: the line calls one pass of the input
// loop makes for each byte (the carrier test, the read, the look for more) over a real socket;
// and what one reading of the clock costs (the input loop reads it a few times a pass).
// Run: scripts/run-bench.sh line_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "platform/clock.h"
#include "serial/descriptor_line.h"
#include "serial/serial_line.h"

namespace {

constexpr size_t kBurst = 64 * 1024;  // what the socket holds at once, sent in one write

struct SocketLine {
  SocketLine() {
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    line = MakeFdLine(sv[0], false);
    int16_t inOut = 0;
    line->OpenPort(1, inOut, false);
  }
  ~SocketLine() {
    line.reset();
    close(sv[0]);
    close(sv[1]);
  }
  int sv[2] = {-1, -1};
  std::unique_ptr<DescriptorLine> line;
};

void BM_LinePerByte(benchmark::State& state) {
  ArmCarrierSignal(true);
  SocketLine socket;
  const std::string burst(kBurst, 'x');
  int64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (write(socket.sv[1], burst.data(), burst.size()) != static_cast<ssize_t>(burst.size())) {
      state.SkipWithError("short write");
      break;
    }
    state.ResumeTiming();
    size_t got = 0;
    while (got < kBurst) {
      if (socket.line->CarrierLost() != 0) break;
      sum += socket.line->ReadChar();
      ++got;
      if (socket.line->InputWaiting() == 0) sum += 1;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBurst));
  state.counters["ns/byte"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kBurst),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ArmCarrierSignal(false);
}
BENCHMARK(BM_LinePerByte)->Unit(benchmark::kMillisecond);

void BM_LocalMillis(benchmark::State& state) {
  SystemClock clock;
  for (auto _ : state) benchmark::DoNotOptimize(clock.LocalMillis());
}
BENCHMARK(BM_LocalMillis);

// The floor under any reading of the wall clock.
void BM_GetTimeOfDay(benchmark::State& state) {
  for (auto _ : state) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    benchmark::DoNotOptimize(tv);
  }
}
BENCHMARK(BM_GetTimeOfDay);

}  // namespace

BENCHMARK_MAIN();
