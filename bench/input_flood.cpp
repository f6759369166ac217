// How much CPU the door side of the input loop spends on a flood from the caller: GetInput
// over a line in memory and the fake clock, so the line's and the clock's own costs are left
// out. A Release build gives the figures that matter:
//   scripts/run-bench.sh input_flood [megabytes [prompt number]]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/input.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/local_console.h"
#include "platform/terminal.h"
#include "tests/support/fakes.h"
#include "tests/support/memory_line.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Prompt {
  const char* name;
  int16_t maxLen, timeout, echoFg, echoBg, autoReturn, echo;
};

// The door's calls: the game's line input, the continue prompt, a chat line.
constexpr Prompt kPrompts[] = {
    {"answer (255, refused past it)", 255, 180, 14, 1, 0, 1},
    {"wrestler name (50)", 50, 180, 14, 1, 0, 1},
    {"continue prompt (80, no echo)", 80, 0, 0, 0, 0, 0},
    {"chat line (no limit)", 0, 0, 10, 0, 1, 1},
};

std::string Flood(size_t bytes, bool words) {
  std::string text;
  text.reserve(bytes + 1);
  while (text.size() < bytes) text += words ? "flood " : "floods";
  text.resize(bytes);
  return text + "\r";
}

double Run(const Prompt& p, const std::string& flood) {
  FakeClock clock;
  LocalConsole console;
  NullRenderer renderer;
  NoKeyboard keyboard;
  MemoryLine line;
  ResetDoorState();
  InstallServices({clock, console, renderer, keyboard, line});
  int16_t inOut = 0;
  line.OpenPort(1, inOut, false);
  doorSession.terminal.localMode = 0;
  doorSession.terminal.localDisplay = -1;
  doorSession.terminal.ansiMode = doorSession.terminal.colourMode = -1;
  doorSession.timing.inactivitySeconds = 15000;
  callerInfo.minutesAllowed = callerInfo.minutesLeft = 999;
  line.Type(flood);

  const double before = CpuSeconds();
  ReadInput({.maxLen = p.maxLen,
             .timeout = p.timeout,
             .echoFg = p.echoFg,
             .echoBg = p.echoBg,
             .autoReturn = p.autoReturn == 1,
             .promptFg = 11,
             .echo = p.echo == 1});
  const double cpu = CpuSeconds() - before;
  if (line.HasInput()) std::printf("  (the input ended before the flood did)\n");
  Services() = DoorServices{};
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
  const auto bytes = static_cast<size_t>(megabytes * 1024 * 1024);
  const int only = argc > 2 ? std::atoi(argv[2]) : -1;
  std::printf("%zu bytes, then Enter; CPU seconds of the GetInput call\n", bytes);
  for (bool words : {false, true}) {
    const std::string flood = Flood(bytes, words);
    for (const Prompt& p : kPrompts) {
      if (only >= 0 && &p != &kPrompts[only]) continue;
      std::printf("%-32s %-12s %8.3f\n", p.name, words ? "words" : "no blanks", Run(p, flood));
    }
  }
  return 0;
}
