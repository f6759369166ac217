#pragma once
// The one match of the session and the caller's place in the player file.
#include <cstdint>
#include <optional>
#include <string>

#include "game/wrestler_record.h"

inline const std::string kFullStrengthBar =
    "^\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB^{\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB{`\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB`";

struct MatchState {
  int32_t CallerRecordNumber = 0;
  int32_t OpponentRecordNumber = 0;
  std::string CallerName, OpponentName;
  // The owners of the two wrestlers, as their records held them when the match began.
  std::string CallerOwner, OpponentOwner;
  // A circuit wrestler: his home board's address and his card, held for the match (player.dat
  // has no record of him, and OpponentRecordNumber is 0). Empty: one of player.dat.
  std::string OpponentHome;
  std::optional<WrestlerRecord> OpponentCard;
  int16_t CallerStrength = 80, OpponentStrength = 80;
  int16_t ScriptIndex = 1;
  int16_t CallerRested = 0, OpponentRested = 0, CallerUsedObject = 0, OpponentUsedObject = 0;
  std::string CallerStrengthBar = kFullStrengthBar, OpponentStrengthBar = kFullStrengthBar;
};

extern MatchState matchState;

// Both strengths 80, the script at its first entry, the four flags cleared, full bars; the
// record numbers and the caller's wrestler and owner stay.
void ResetMatch();
void ResetGameState();  // everything: the match and the random source; for tests
