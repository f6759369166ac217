#pragma once
// The turns of a match and the actions that plug into them. Every action tells the turn loop
// how it ended; nothing here calls back into the loop.
#include <cstdint>
#include <string_view>

#include "game/wrestler_record.h"

enum class TurnOutcome {
  Decided,     // a strength is at 0 or less (or the caller quit): on to the pin
  TurnUsed,    // the other side moves next
  TurnNotUsed  // a refused second rest or object: the caller is prompted again
};

enum class Side { Caller, Opponent };

// A narration or screen line: column 1 of row, background 0, codes on, a line end after.
void MatchLine(int16_t row, std::string_view text, int16_t colour);
void ClearNarration();  // rows 1 and 2

// One caller prompt and the action it chose.
TurnOutcome CallerTurn();
// The scripted opponent's whole turn: strength shown, rest and object checks, scripted move.
// TurnUsed hands the turn back to the caller.
TurnOutcome OpponentTurn();

// One of the ten moves (1..10). The caller's move ends with the continue prompt unless it
// decided the match; the opponent's never shows one.
TurnOutcome ResolveMove(Side side, int move);
// CLREOL from col on row; a column of 0 or less leaves the bar as it was.
void CutStrengthBar(int16_t row, int16_t col);

TurnOutcome CallerRest();
TurnOutcome CallerUseObject(const WrestlerRecord& caller);
void ScriptedRestCheck(const WrestlerRecord& opponent);
// TurnUsed: the turn goes on with the scripted move.
TurnOutcome ScriptedObjectCheck(const WrestlerRecord& opponent);

// The name, chance and damage of an object as the match uses them; a number outside 1..6
// (never stored by creation) is a "Foreign Object" that is always caught.
ObjectEntry MatchObject(int16_t illegalObject);

// The pin, the count, the winner, and the result written to both records.
void Pinfall();
// Pinfall's two halves: the pin, the count and the winner's line; then the result.
void PinfallScreens();
void RecordPinfall();

// 125 words of the jeering (1) or cheering (2) crowd on rows 5 to 22.
void CrowdReaction(int16_t alignment);
