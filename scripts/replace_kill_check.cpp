// Kills writers with SIGKILL while they replace files, and counts the temporaries left behind:
// after each kill, and after one more write of each file. Built and run by
// scripts/measure-replace-kill.sh.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"

namespace {

// Looks only at names directly in dir, so a ".tmp" in the folder's own path does not count.
int Temporaries(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".tmp") != std::string::npos) ++n;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <empty folder> [kills]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int kills = argc > 2 ? std::atoi(argv[2]) : 300;
  const std::string files[] = {dir + "/DOOR.SYS", dir + "/scores.fmt"};
  const std::string text(16384, 'x');
  // Both files exist before the first kill, so the children replace files rather than create them.
  for (const std::string& file : files) ReplaceFileContents(file, text);

  // The fixed seed repeats the same delays on each run; where a kill lands still varies with
  // scheduling.
  std::mt19937 gen(1);
  std::uniform_int_distribution<int> micros(0, 3000);
  int leftBehind = 0;
  for (int k = 0; k < kills; ++k) {
    // Leftovers can pile up across kills, so only growth counts: 4 before and 5 after adds one, 4
    // and 4 adds none.
    const int before = Temporaries(dir);
    const pid_t child = fork();
    if (child == 0) {
      for (;;) {
        for (const std::string& file : files) ReplaceFileContents(file, text);
      }
    }
    usleep(static_cast<useconds_t>(micros(gen)));
    kill(child, SIGKILL);
    // Waits until the child is really dead, so it cannot change the folder during the count.
    waitpid(child, nullptr, 0);
    if (Temporaries(dir) > before) ++leftBehind;
  }
  const int afterKills = Temporaries(dir);
  // These writes run to completion, so the last count shows whether a later write clears
  // leftovers.
  for (const std::string& file : files) ReplaceFileContents(file, text);
  std::printf(
      "%d kills: %d left a temporary; %d temporaries after the kills, %d after one more write of "
      "each file\n",
      kills, leftBehind, afterKills, Temporaries(dir));
  return 0;
}
