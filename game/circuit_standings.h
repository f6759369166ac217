#pragma once
// The circuit standings: this board's wrestlers (player.dat) and every other board's (their
// cards), in one order that every board of a converged circuit computes alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CircuitStanding {
  std::string home;             // the home board's address
  std::string owner, wrestler;  // trimmed, CP437 as stored
  int64_t wins = 0, losses = 0, score = 0;
};

// A circuit of many boards is shown by its leaders: memory stays bounded however many cards
// are stored.
inline constexpr size_t kCircuitStandingsShown = 1000;

// Highest score first, then more wins, then fewer losses, then home and owner in byte order:
// two wrestlers never tie, as home and owner are a wrestler's identity.
bool RanksBefore(const CircuitStanding& a, const CircuitStanding& b);
// The first most of the standings, this board's wrestlers (those with an owner) under ownHome. A
// card claiming ownHome is passed over: this board's own wrestlers count as player.dat holds them.
// Faults throw FileFault.
std::vector<CircuitStanding> ReadCircuitStandings(const std::string& ownHome,
                                                  size_t most = kCircuitStandingsShown);
// This board's address when circuit.cfg sets up a circuit; empty with none (or one that cannot
// be read: the circuit commands say why).
std::string CircuitHomeHere();
