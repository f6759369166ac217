#pragma once
// Plays one match against the opponent typed (already accepted) and records the result.
// Returns after RecordMatchResult; the game loop then asks the scoreboard question.
void StartMatch(double typedValue);
