/*
 * Frames one match between two calls: StartBout opens the draw and choice logs and copies both
 * wrestlers, and LogBout later joins that copy with the strengths left in matchState and the logs'
 * contents. StartBout must come first, with the match's record numbers already set. LogBout must
 * run while matchState still holds the final strengths.
 */
#include "game/bout_recording.h"

#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "game/bout_log.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/random_source.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

BoutStart StartBout(const WrestlerRecord& caller, const WrestlerRecord& opponent) {
  StartDrawLog();
  StartChoiceLog();
  return {caller, opponent, matchState.CallerRecordNumber, matchState.OpponentRecordNumber,
          matchState.OpponentHome};
}

int32_t BoutsKept() {
  return doorSession.startUp.settings.boutsKept.value_or(kDefaultBoutsKept);
}

BoutRecord LogBout(const BoutStart& start) {
  const MatchState& m = matchState;
  BoutRecord bout;
  bout.localMillis = TheClock().LocalMillis();
  bout.node = callerInfo.node;
  bout.callerRecord = start.callerRecord;
  bout.opponentRecord = start.opponentRecord;
  bout.callerOwner = TrimRight(start.caller.OwnerName);
  bout.opponentOwner = TrimRight(start.opponent.OwnerName);
  bout.opponentHome = start.opponentHome;
  // Strength alone decides: 12 against 0 gives Caller, and equal strengths, such as 0 and 0, give
  // None.
  bout.winner = m.OpponentStrength < m.CallerStrength   ? BoutWinner::Caller
                : m.CallerStrength < m.OpponentStrength ? BoutWinner::Opponent
                                                        : BoutWinner::None;
  bout.callerStrength = m.CallerStrength;
  bout.opponentStrength = m.OpponentStrength;
  bout.caller = start.caller;
  bout.opponent = start.opponent;
  // Both logs are taken before the append, so the returned bout holds them even when the write
  // fails.
  bout.draws = StopDrawLog();
  bout.choices = TakeChoiceLog();
  try {
    AppendBout(bout, BoutsKept());
  } catch (const FileFault& fault) {
    LogError(kLocationBoutLog, fault.errorNumber);
  }
  return bout;
}
