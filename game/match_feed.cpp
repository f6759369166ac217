/*
 * Sends the match's prompts and pauses to the installed feed or, without one, to the live caller,
 * whose choices it collects for the bout log.
 */
#include "game/match_feed.h"

#include <utility>

#include "door/prompts.h"
#include "door/services.h"
#include "game/game_io.h"

namespace {

// Not owned: the feed must outlive its use here, until nullptr or another feed is installed.
const MatchFeed* installed = nullptr;
std::vector<uint8_t> choices;

}  // namespace

void InstallMatchFeed(const MatchFeed* feed) {
  installed = feed;
}

const MatchFeed* InstalledMatchFeed() {
  return installed;
}

std::string MoveAnswer() {
  return installed != nullptr ? installed->answer() : AskLine();
}

void MatchContinue() {
  if (installed != nullptr) {
    installed->continuePrompt();
  } else {
    ContinuePrompt();
  }
}

void MatchPause(int seconds) {
  if (installed != nullptr) {
    installed->pause(seconds);
  } else {
    PauseSeconds(seconds);
  }
}

void NoteChoice(int choice) {
  if (installed == nullptr) choices.push_back(static_cast<uint8_t>(choice));
}

void StartChoiceLog() {
  choices.clear();
}

std::vector<uint8_t> TakeChoiceLog() {
  // Leaves the list empty for the next match.
  return std::exchange(choices, {});
}
