#pragma once
// What this board sends: one bundle per pack (its wrestlers as cards, the events kept for other
// boards, its acks, issued lines and resend requests) into every link's outbound, and on the
// coordinator the season file. The caller holds circuit/lock.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/circuit_config.h"
#include "game/circuit_state.h"

struct PackSummary {
  std::string name;                           // the bundle's file name
  int64_t cards = 0, events = 0, queued = 0;  // queued: bouts numbered by this pack
  size_t links = 0;
};

// now on the board's clock (state, bouts), utc for the file's header.
// A queued bout that does not read (or names no other board) is set aside, said on err.
PackSummary PackCircuit(const CircuitConfig& config, int64_t nowMillis, int64_t utcMillis,
                        std::ostream& err);

// tanglemat.conf's bbs-name, else the board's address: the name other boards show.
std::string CircuitBoardName(const CircuitConfig& config);

// The coordinator ends the season: a season file for state.season + 1 sent to every link, and
// the new season started here. The file's name.
std::string EndCircuitSeason(const CircuitConfig& config, CircuitState& state, int64_t nowMillis,
                             int64_t utcMillis);
// A season ends here: the circuit standings (this board's wrestlers and every card) archived in
// circuit/archive/season-N.txt, the cards removed, the state's numbers cleared.
void StartCircuitSeason(const FtnAddress& ownAddress, CircuitState& state, int32_t season);
