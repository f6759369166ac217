#pragma once
#include <string>

#include "game/bout_log.h"
#include "game/bout_recording.h"
#include "game/match_engine.h"
#include "game/wrestler_record.h"

// Plays one match against the opponent typed (already accepted) and records the result.
// Returns after RecordMatchResult; the game loop then asks the scoreboard question.
void StartMatch(double typedValue);
// The same against a circuit wrestler of another board (home: its address), read from his card
// alone: only the caller's result goes into player.dat. Returns the bout as logged.
BoutRecord StartCardMatch(const WrestlerRecord& card, const std::string& home);
// A side's wrestler as its record stands now, followed where the sysop's removal of another
// record has moved it (the number in matchState updated). One not known by owner and name yet,
// or no longer stored, is read by its number.
WrestlerRecord SideRecord(Side side);
// The bout from the first introduction to the winner's line, as the caller sees it, without
// the result: the live match's body, and a replay's.
void PlayBout();
// The result into player.dat, then the bout into the bout log; returns the bout.
BoutRecord RecordTheMatch(const BoutStart& start);
