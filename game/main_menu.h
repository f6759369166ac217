#pragma once
// The game's loop after start-up: scoreboard question, main menu, opponent list, match.
#include <cstdint>

enum class GameStep { ScoreboardQuestion, MainMenu, ChooseOpponent, Circuit };

void ScoreboardQuestion();  // shows the boards on Y/y; returns, the loop goes to the main menu

// Draws the menu, reads one key and does what it asks: the instructions come back here, "3"
// ends the door, "4" on a circuit board (its line shown there only) goes to the circuit's
// menu, every other key goes to the opponent list.
GameStep MainMenu();
// The opponent list and its number prompt, drawn again until an acceptable number is typed;
// returns the typed value for the match.
double ChooseOpponent();
// Whether a typed opponent number can be wrestled: inside 1..count before rounding, and not the
// caller's own record after rounding.
bool AcceptableOpponent(double typed, int32_t count, int32_t ownRecord);
// Runs the loop from the given screen until the caller quits (the door ends there).
[[noreturn]] void RunGame(GameStep first);
