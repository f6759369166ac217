#include "game/random_source.h"

#include "door/services.h"

namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000LL;

// SplitMix64: every seed, however close to the last one, starts an unrelated stream.
class TimeSeededSource final : public RandomSource {
 public:
  void Seed(int64_t timeOfDayMicros) override { state_ = static_cast<uint64_t>(timeOfDayMicros); }
  double Next() override {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

TimeSeededSource realSource;
RandomSource* installed = nullptr;
int64_t lastSeed = -1;

}  // namespace

void ResetRandomSource() {
  realSource = TimeSeededSource{};
  installed = nullptr;
  lastSeed = -1;
}

void InstallRandomSource(RandomSource* source) {
  installed = source;
  lastSeed = -1;
}

RandomSource& GameRandom() {
  return installed != nullptr ? *installed : realSource;
}

void ReseedFromClock() {
  int64_t seed = TheClock().LocalMicros() % kMicrosPerDay;
  if (seed < 0) seed += kMicrosPerDay;
  // The same microsecond again (or the clock set back a little): take the next one.
  if (lastSeed >= 0 && seed <= lastSeed && lastSeed - seed < 1'000'000) seed = lastSeed + 1;
  lastSeed = seed;
  GameRandom().Seed(seed);
}

double RandomUnit() {
  return GameRandom().Next();
}

int HitDraw() {
  const int d = static_cast<int>(RandomUnit() * 10);
  return d == 0 ? 10 : d;
}
