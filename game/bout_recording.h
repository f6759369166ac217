#pragma once
// The live match's side of the bout log: what is kept as the bout begins, and the record
// appended once the result is in player.dat.
#include <cstdint>
#include <string>

#include "game/bout_log.h"
#include "game/wrestler_record.h"

struct BoutStart {
  WrestlerRecord caller, opponent;  // as the match began
  int32_t callerRecord = 0, opponentRecord = 0;
  std::string opponentHome;  // a circuit wrestler's home board; empty: this board
};

// Starts logging the draws and the caller's choices.
BoutStart StartBout(const WrestlerRecord& caller, const WrestlerRecord& opponent);
// After RecordMatchResult: the bout appended to bouts.dat. A fault of the bout log is logged
// (LINTEL.ERR, standard error) and costs nothing else: the result is already stored. Returns
// the bout, appended or not.
BoutRecord LogBout(const BoutStart& start);
// The newest bouts the log keeps: tanglemat.conf's bouts-kept, else kDefaultBoutsKept.
int32_t BoutsKept();
