/*
 * Handles two special moves of a match, a rest outside the ring and a blow with an illegal object,
 * for the caller and for the scripted opponent. Both sides share the strengths and the once-only
 * flags in matchState, where -1 marks a move as spent. The caller's functions refuse a second try
 * with TurnNotUsed, while the opponent's checks pass over it silently. A blow lowers the other
 * side's strength through a reference, and the outcome is then read from that strength.
 */
#include <algorithm>
#include <string>

#include "door/prompts.h"
#include "game/match_engine.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/random_source.h"

namespace {

constexpr int16_t kTopStrength = 80;
constexpr int16_t kRestGain = 10;

// The cap applies after the gain: 60 becomes 70, but 75 becomes 80, not 85.
int16_t Rested(int16_t strength) {
  return std::min<int16_t>(static_cast<int16_t>(strength + kRestGain), kTopStrength);
}

void ObjectShown(const std::string& holder, const ObjectEntry& object) {
  MatchLine(1, "Announcer : Wait a minute.. what's that in " + holder + " hand?", 12);
  MatchLine(2, std::string("Commentator : Tolver, it looks like a ...") + object.matchName, 12);
}

// Reseed, draw, and on a hit the defender's strength falls and his bar (row) is cut at the
// strength after the fall less the damage. Then the hit or the caught lines.
void ObjectAttack(const ObjectEntry& object, int16_t& defenderStrength, int16_t barRow) {
  ReseedFromClock();
  const bool connected = HitDraw() < object.hitBelow;
  if (connected) {
    // Nothing stops the strength at zero, so the callers test for <= 0 rather than == 0.
    defenderStrength = static_cast<int16_t>(defenderStrength - object.damage);
    CutStrengthBar(barRow, static_cast<int16_t>(defenderStrength - object.damage));
  }
  ClearNarration();
  if (connected) {
    MatchLine(1, "Announcer : Wow! What a blow!", 12);
    MatchLine(2, "Commentator : And the Ref didn't see Nuthin'!", 12);
  } else {
    MatchLine(1, "Announcer : Wow! That would have done some damage..", 12);
    MatchLine(2, "Commentator : If the Ref hadn't caught it in time!", 12);
  }
}

}  // namespace

ObjectEntry MatchObject(int16_t illegalObject) {
  if (illegalObject >= 1 && illegalObject <= 6) return kIllegalObjectTable[illegalObject];
  return {"Foreign Object", "Foreign Object", 0, 0};
}

TurnOutcome CallerRest() {
  MatchState& m = matchState;
  if (m.CallerRested != 0) {
    MatchLine(1, "Announcer :" + m.CallerName + " Tries to get out of the ring", 12);
    MatchLine(2, "Commentator : He was lucky to get to rest ONCE...", 12);
    return TurnOutcome::TurnNotUsed;
  }
  MatchLine(1, "Announcer :" + m.CallerName + " Makes it out of the ring!", 12);
  MatchLine(2, "Commentator : He better get all the rest he can out there!", 12);
  m.CallerStrength = Rested(m.CallerStrength);
  m.CallerRested = -1;
  MatchContinue();
  return m.OpponentStrength <= 0 ? TurnOutcome::Decided : TurnOutcome::TurnUsed;
}

// The object is spent whether or not the blow lands, since the flag is set after either result.
TurnOutcome CallerUseObject(const WrestlerRecord& caller) {
  MatchState& m = matchState;
  if (m.CallerUsedObject != 0) {
    MatchLine(1, "Announcer : " + m.CallerName + " Lost his illegal weapon.", 12);
    return TurnOutcome::TurnNotUsed;
  }
  const ObjectEntry object = MatchObject(caller.IllegalObject);
  ClearNarration();
  ObjectShown(m.CallerName, object);
  MatchContinue();
  ObjectAttack(object, m.OpponentStrength, 20);
  m.CallerUsedObject = -1;
  MatchContinue();
  return m.OpponentStrength <= 0 ? TurnOutcome::Decided : TurnOutcome::TurnUsed;
}

// RestTime is compared with strength, not with a clock: at 30, an opponent with 31 left fights on,
// and one with 30 rests and rises to 40.
void ScriptedRestCheck(const WrestlerRecord& opponent) {
  MatchState& m = matchState;
  if (opponent.RestTime < m.OpponentStrength || m.OpponentRested != 0) return;
  MatchLine(1, "Announcer :" + m.OpponentName + " Makes it out of the ring!", 12);
  MatchLine(2, "Commentator : He better get all the rest he can out there!", 12);
  m.OpponentStrength = Rested(m.OpponentStrength);
  m.OpponentRested = -1;
}

// ObjectTime is a strength threshold too. TurnUsed also comes back when no object is drawn, and by
// then the narration is already cleared and the generator reseeded.
TurnOutcome ScriptedObjectCheck(const WrestlerRecord& opponent) {
  MatchState& m = matchState;
  ClearNarration();
  ReseedFromClock();
  if (opponent.ObjectTime < m.OpponentStrength || m.OpponentUsedObject != 0) {
    return TurnOutcome::TurnUsed;
  }
  const ObjectEntry object = MatchObject(opponent.IllegalObject);
  ObjectShown(m.OpponentName, object);
  MatchContinue();
  ObjectAttack(object, m.CallerStrength, 18);
  MatchContinue();
  m.OpponentUsedObject = -1;
  return m.CallerStrength <= 0 ? TurnOutcome::Decided : TurnOutcome::TurnUsed;
}
