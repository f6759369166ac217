#pragma once
// What a caller sees of the circuit: one more main-menu line on a circuit board only, the
// circuit's own menu, the wrestlers of the other boards to choose from, and the standings.
#include <cstdint>

inline constexpr const char* kCircuitMenuLine = " [^4^] The Circuit";

// Whether circuit.cfg sets up a circuit here (read each time: a sysop may add one while the
// door runs). One that cannot be read is no circuit to the caller, logged once.
bool InCircuit();

enum class CircuitOutcome { MainMenu, Wrestled };
// The circuit's menu until the caller wrestles (the game then goes on as after any match) or
// goes back to the main menu.
CircuitOutcome CircuitMenu();
// The circuit wrestlers, a page at a time as the local opponents are, and the number prompt:
// the card's number (from 1, CircuitCardAt's), or 0 for an answer that names none.
int64_t ChooseCircuitOpponent();
// The match against card n through the match of every opponent: the caller's result into
// player.dat, the bout into the bout log and into the queue for the card's home board. False
// when there is no card n any more (a new season), with nothing fought.
bool WrestleCircuitCard(int64_t n);
// The circuit standings, a page at a time.
void ShowCircuitStandings();
