#pragma once
// The game's one uniform source of numbers in [0,1), seeded again from the time of day just
// before most draws. Tests put a source of their own in its place.
#include <cstdint>
#include <vector>

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(int64_t timeOfDayMicros) = 0;
  virtual double Next() = 0;  // [0,1)
};

// Installs a replacement (a test's scripted draws); nullptr puts the real source back.
void InstallRandomSource(RandomSource* source);
// The real source and the reseeding as at start, no replacement installed (ResetGameState).
void ResetRandomSource();
RandomSource& GameRandom();

// Seeds from the microsecond of the day on TheClock(). Two reseeds never get the same seed,
// even inside one microsecond, so two draws in one turn are never tied together.
void ReseedFromClock();
double RandomUnit();
// 1..10, each equally likely: the whole part of a draw times 10, 0 replaced by 10.
int HitDraw();

// A match's draws as the bout log keeps them: each HitDraw's result, and the real source's
// state before each run of other draws (the crowd's), which the source then draws from alone.
struct DrawLog {
  std::vector<uint64_t> states;
  std::vector<uint8_t> hits;
  bool exact = true;  // false: a replaced source drew, whose runs no state can bring back
};
// The live match: every draw from now on is logged, until StopDrawLog hands the log over.
void StartDrawLog();
DrawLog StopDrawLog();
// A replay: the draws come from log (the clock is not asked) until StopDrawReplay.
void StartDrawReplay(DrawLog log);
void StopDrawReplay();
