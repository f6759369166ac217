#pragma once
// The other boards' wrestlers as this board last heard of them: one file per home board in
// circuit/cards/, each the newest snapshot that home sent, replaced whole (a door reading one
// while a toss replaces it reads the old one or the new one). Read-only copies: a card's wins,
// losses and score change only on his home board.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "game/circuit_file.h"

struct HomeCards {
  std::string home;   // address
  std::string board;  // its board name
  int64_t version = 0;
};

// The stored snapshot's version for home, 0 when none.
int64_t StoredCardsVersion(const std::string& home);
// Replaces home's cards with those produce puts, streamed into the new file (memory does not
// grow with the cards). Faults throw FileFault at kLocationCircuit.
void ReplaceHomeCards(
    const HomeCards& home,
    const std::function<void(const std::function<void(const CircuitCard&)>& put)>& produce);
// Every stored card: homes in address order, each home's cards in its file's order, until visit
// returns false.
void ForEachCircuitCard(const std::function<bool(const HomeCards&, const CircuitCard&)>& visit);
int64_t CircuitCardCount();
// The n-th card (from 1) in ForEachCircuitCard's order, with its home.
std::optional<std::pair<HomeCards, CircuitCard>> CircuitCardAt(int64_t n);
// A new season: every stored card removed.
void RemoveAllCircuitCards();
