#pragma once
// Both boards, scores.fmt rebuilt; returns, and the game goes to the main menu.
#include <cstdint>
#include <string>
#include <vector>

void ShowScoreboards();

inline constexpr const char* kScoresFileName = "scores.fmt";
inline constexpr int16_t kScoresFileLocation = 110;  // location code of its faults in LINTEL.ERR

// One row of the first board: the 50 name characters of a scores.fmt line and its score.
struct ScoreEntry {
  std::string name;
  int16_t value = 0;
};

// Sorts entries low..high (numbered from 1: entry 1 is table[0]) highest score first, in the
// order the board's partition steps give equal scores. Needs no stack deeper than a few frames.
void SortScores(std::vector<ScoreEntry>& table, int32_t low, int32_t high);
