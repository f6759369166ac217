#pragma once
// Other boards' bouts against this board's wrestlers, applied to player.dat exactly once.
// player.dat's counters and circuit/state.txt are two files, so a batch is written through
// circuit/apply.journal: under player.dat's write lock the journal is renamed in (synced),
// listing each changed wrestler's counters before and after and each origin's new high-water;
// then the records, the bouts, the state, and the journal removed. A journal found later (the
// writer was killed) is finished under the same lock before anything else changes player.dat:
// a wrestler still at "before" gets "after", one at "after" is left, the high-waters are
// raised, the bouts not yet in bouts.dat appended. Two bouts may be the same bytes (the same
// fight twice in one batch), so those already there are counted among the records appended
// since the batch began, not looked for by their bytes alone.
//
//   tanglemat-circuit-journal 1
//   keep 10000                                      # the bout log's bouts-kept
//   bouts-before 812                                # bouts.dat's records as the batch began
//   change 7 Owner%20Name The%20Bullet 3 1 2 4 1 3  # record, owner, wrestler, w l s before, after
//   applied 21:1/101 17                             # origin, its new high-water
//   bout <2048 hex digits>                          # the bout as bouts.dat stores it
//   end
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/bout_log.h"
#include "game/circuit_file.h"
#include "game/circuit_state.h"
#include "platform/record_file.h"

inline constexpr const char* kCircuitJournalName = "circuit/apply.journal";

struct JournalChange {
  int32_t record = 0;
  std::string owner, wrestler;               // trimmed
  std::array<int64_t, 3> before{}, after{};  // wins, losses, score
  bool operator==(const JournalChange&) const = default;
};

struct ApplyJournal {
  int32_t keep = kDefaultBoutsKept;
  int64_t boutsBefore = 0;
  std::vector<JournalChange> changes;
  std::vector<std::pair<std::string, int64_t>> applied;  // origin, high-water
  std::vector<BoutBytes> bouts;
  bool operator==(const ApplyJournal&) const = default;
};

std::string EncodeApplyJournal(const ApplyJournal& journal);
// nullopt for text that is not a whole journal.
std::optional<ApplyJournal> ParseApplyJournal(std::string_view text);

// Applies events to this board's wrestlers (each found by the bout's opponent owner and
// wrestler name; one no longer stored gets nothing), then writes state, which already counts
// them as applied. now is the board's wall clock, keep the bout log's bouts-kept. The number
// of events that found their wrestler. Faults throw FileFault; what they leave is a journal.
int ApplyCircuitEvents(const std::vector<CircuitEvent>& events, const CircuitState& state,
                       int64_t nowMillis, int32_t keep);

// A journal left behind finished, under player.dat's write lock the caller holds.
void RecoverCircuitJournal(const LockedRecordFile& playerFile);
// The same taking the lock itself, and only when there is a journal.
void RecoverCircuitJournal();
