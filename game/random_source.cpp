/*
 * Supplies the game's random draws, and can log a match's draws and play them back. The start and
 * stop functions set a mode, shared by the whole file, that decides whether draws run live, are
 * logged as well or come from a log. Hits are logged by result, other draws by the generator's
 * state at the start of each run, so a replay must make the same calls in the same order as the
 * live match.
 */
#include "game/random_source.h"

#include <utility>

#include "door/services.h"

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000LL;

// SplitMix64: every seed, however close to the last one, starts an unrelated stream.
class TimeSeededSource final : public RandomSource {
 public:
  void Seed(int64_t timeOfDayMicros) override { state_ = static_cast<uint64_t>(timeOfDayMicros); }
  uint64_t State() const { return state_; }
  void SetState(uint64_t state) { state_ = state; }
  double Next() override {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53
    // and never 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

TimeSeededSource realSource;
RandomSource* installed = nullptr;
int64_t lastSeed = -1;

enum class DrawMode { Live, Logging, Replaying };
DrawMode drawMode = DrawMode::Live;
DrawLog drawLog;
size_t nextState = 0, nextHit = 0;
// Whether the next plain draw continues the run of the one before (no reseed, no HitDraw
// between): only a run's first draw needs the state logged.
bool runOpen = false;

}  // namespace

void ResetRandomSource() {
  realSource = TimeSeededSource{};
  installed = nullptr;
  lastSeed = -1;
  drawMode = DrawMode::Live;
  drawLog = DrawLog{};
  runOpen = false;
}

void InstallRandomSource(RandomSource* source) {
  installed = source;
  lastSeed = -1;
}

RandomSource& GameRandom() {
  return installed != nullptr ? *installed : realSource;
}

void ReseedFromClock() {
  // Done in a replay too, so that runs break at the same places as when they were logged.
  runOpen = false;
  if (drawMode == DrawMode::Replaying) return;
  int64_t seed = TheClock().LocalMicros() % kMicrosPerDay;
  // The remainder of a negative time is negative: -1 becomes 86,399,999,999.
  if (seed < 0) seed += kMicrosPerDay;
  // The same microsecond again (or the clock set back a little): take the next one.
  if (lastSeed >= 0 && seed <= lastSeed && lastSeed - seed < 1'000'000) seed = lastSeed + 1;
  // Kept after the adjustment: three reseeds within microsecond 500 give 500, 501 and 502.
  lastSeed = seed;
  GameRandom().Seed(seed);
}

double RandomUnit() {
  if (drawMode == DrawMode::Replaying) {
    if (!runOpen && nextState < drawLog.states.size()) {
      realSource.SetState(drawLog.states[nextState++]);
    }
    runOpen = true;
    // Draws from the real source even with a replacement installed, since the logged states are
    // its own.
    return realSource.Next();
  }
  if (drawMode == DrawMode::Logging && !runOpen) {
    if (installed != nullptr) drawLog.exact = false;
    drawLog.states.push_back(realSource.State());
  }
  runOpen = true;
  return GameRandom().Next();
}

int HitDraw() {
  runOpen = false;
  if (drawMode == DrawMode::Replaying) {
    // A log that has run out of hits gives 10.
    return nextHit < drawLog.hits.size() ? drawLog.hits[nextHit++] : 10;
  }
  // A draw of 0.35 gives 3; one of 0.07 gives 0, which becomes 10.
  const int d = static_cast<int>(GameRandom().Next() * 10);
  const int hit = d == 0 ? 10 : d;
  if (drawMode == DrawMode::Logging) drawLog.hits.push_back(static_cast<uint8_t>(hit));
  return hit;
}

void StartDrawLog() {
  drawMode = DrawMode::Logging;
  drawLog = DrawLog{};
  runOpen = false;
}

DrawLog StopDrawLog() {
  drawMode = DrawMode::Live;
  runOpen = false;
  return std::exchange(drawLog, DrawLog{});
}

void StartDrawReplay(DrawLog log) {
  drawMode = DrawMode::Replaying;
  drawLog = std::move(log);
  nextState = nextHit = 0;
  runOpen = false;
}

void StopDrawReplay() {
  // The real source keeps the state the replay left it in until the next reseed.
  drawMode = DrawMode::Live;
  drawLog = DrawLog{};
  runOpen = false;
}
