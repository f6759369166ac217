#pragma once
#include "game/bout_recording.h"
#include "game/match_engine.h"
#include "game/wrestler_record.h"

// Plays one match against the opponent typed (already accepted) and records the result.
// Returns after RecordMatchResult; the game loop then asks the scoreboard question.
void StartMatch(double typedValue);
// A side's wrestler as its record stands now, followed where the sysop's removal of another
// record has moved it (the number in matchState updated). One not known by owner and name yet,
// or no longer stored, is read by its number.
WrestlerRecord SideRecord(Side side);
// The bout from the first introduction to the winner's line, as the caller sees it, without
// the result: the live match's body, and a replay's.
void PlayBout();
// The result into player.dat, then the bout into the bout log.
void RecordTheMatch(const BoutStart& start);
