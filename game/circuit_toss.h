#pragma once
// What this board receives: every circuit file of the mailer's secure inbound, the whole folder
// each time (a second file of a name is stored as name.1, for which the mailer's hook does not
// fire). Season files first, then bundles in sequence order per origin: newer cards replace a
// home's cards, events for this board are applied once, marks addressed to it noted; on a hub
// each bundle is passed on to the other links. A file that may not be applied is set aside.
// Each applied file is removed only once the state holding its effect is written. The caller
// holds circuit/lock.
#include <cstdint>
#include <iosfwd>

#include "game/circuit_config.h"

struct TossSummary {
  int64_t files = 0, applied = 0, duplicates = 0, held = 0, cards = 0, setAside = 0;
};

// now on the board's clock; keep the bout log's bouts-kept. Files set aside are said on err.
TossSummary TossCircuit(const CircuitConfig& config, int64_t nowMillis, int32_t keep,
                        std::ostream& err);
