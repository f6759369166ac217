#pragma once
// Where a match's caller side comes from: the caller on his line, or a bout's record being
// replayed. The match asks here for the move prompt's answer, its continue prompts, the count's
// pauses and the wrestlers' records; live, it also notes the caller's choices for the bout log.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/wrestler_record.h"

struct MatchFeed {
  std::function<std::string()> answer;     // the move prompt's answer, echoed as typed
  std::function<void()> continuePrompt;    // the continue prompt, drawn and taken away as live
  std::function<void(int seconds)> pause;  // the count's pauses
  WrestlerRecord caller, opponent;         // both wrestlers as the bout began
};

// nullptr: the live caller and player.dat.
void InstallMatchFeed(const MatchFeed* feed);
const MatchFeed* InstalledMatchFeed();

std::string MoveAnswer();
void MatchContinue();
void MatchPause(int seconds);

// The live match's choices at the move prompt, for the bout log: 1 to 13, 0 for any other
// answer. Started as a match begins; taken when it has been recorded.
void NoteChoice(int choice);
void StartChoiceLog();
std::vector<uint8_t> TakeChoiceLog();
