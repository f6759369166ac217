/*
 * Holds the session's one match and resets it, either for another bout or completely.
 */
#include "game/match_state.h"

#include "game/bulletins.h"
#include "game/random_source.h"

MatchState matchState;

void ResetMatch() {
  const int32_t caller = matchState.CallerRecordNumber;
  const int32_t opponent = matchState.OpponentRecordNumber;
  const std::string name = matchState.CallerName;
  const std::string owner = matchState.CallerOwner;
  // Drops everything not copied above, a circuit card included, so a card must be set after this
  // reset.
  matchState = MatchState{};
  matchState.CallerRecordNumber = caller;
  matchState.OpponentRecordNumber = opponent;
  matchState.CallerName = name;
  matchState.CallerOwner = owner;
}

void ResetGameState() {
  matchState = MatchState{};
  ResetRandomSource();
  ResetBulletins();
}
