#include "game/circuit_standings.h"

#include <algorithm>
#include <string_view>
#include <tuple>

#include "game/circuit_cards.h"
#include "game/circuit_config.h"
#include "game/player_file.h"
#include "game/wrestler_record.h"
#include "platform/number_text.h"

namespace {

constexpr int32_t kRecordsPerRead = 1000;

// A card carries the counters as the counter-text rule holds them (-999..999); this board's
// own are held to the same, so that every board shows the same figures.
int64_t Counter(std::string_view field) {
  return std::clamp<int64_t>(CounterValue(field), -999, 999);
}

CircuitStanding StandingOf(const std::string& home, const WrestlerRecord& r) {
  return {home,
          TrimRight(r.OwnerName),
          TrimRight(r.WrestlerName),
          Counter(r.Wins),
          Counter(r.Losses),
          Counter(r.Score)};
}

// The best most of what is put, in order; at most twice most held at any time.
class Leaders {
 public:
  explicit Leaders(size_t most) : most_(most) {}
  void Put(CircuitStanding standing) {
    if (most_ == 0) return;
    rows_.push_back(std::move(standing));
    if (rows_.size() >= 2 * most_) Trim();
  }
  std::vector<CircuitStanding> Take() {
    Trim();
    std::sort(rows_.begin(), rows_.end(), RanksBefore);
    return std::move(rows_);
  }

 private:
  void Trim() {
    if (rows_.size() <= most_) return;
    std::nth_element(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(most_ - 1),
                     rows_.end(), RanksBefore);
    rows_.resize(most_);
  }
  size_t most_;
  std::vector<CircuitStanding> rows_;
};

}  // namespace

bool RanksBefore(const CircuitStanding& a, const CircuitStanding& b) {
  return std::tie(b.score, b.wins, a.losses, a.home, a.owner) <
         std::tie(a.score, a.wins, b.losses, b.home, b.owner);
}

std::vector<CircuitStanding> ReadCircuitStandings(const std::string& ownHome, size_t most) {
  Leaders leaders(most);
  ForEachRecord(RecordCount(), kRecordsPerRead, [&](int32_t, const WrestlerRecord& r) {
    // A record of no owner is no wrestler of the circuit: the pack sends no card of it.
    if (!Trim(r.OwnerName).empty()) leaders.Put(StandingOf(ownHome, r));
  });
  ForEachCircuitCard([&](const HomeCards& home, const CircuitCard& card) {
    if (home.home != ownHome) leaders.Put(StandingOf(home.home, card.record));
    return true;
  });
  return leaders.Take();
}

std::string CircuitHomeHere() {
  const CircuitConfigRead read = ReadCircuitConfig();
  return read.config ? AddressText(read.config->address) : std::string();
}
