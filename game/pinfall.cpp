/*
 * Ends a match: shows the pin, a count in three large digits and the winner, then stores the
 * result. Both halves work from the shared matchState and take the winner from the two final
 * strengths, the higher one winning. The screens only read that state and store nothing. The
 * recording may update the caller's record number in it, then adds to the session's tally and
 * marks the bulletins due.
 */
#include <string>

#include "door/display.h"
#include "door/prompts.h"
#include "door/services.h"
#include "door/session.h"
#include "game/bulletins.h"
#include "game/game_io.h"
#include "game/match_engine.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/player_file.h"

namespace {

struct CountDigit {
  // The indent is part of each string: the second digit starts 6 columns in and the third 18, so
  // the count steps to the right as it goes down the screen.
  int16_t colour;
  int pauseSeconds;
  const char* lines[6];
};

// CP437: DB full block, BB/BA/C8/CD/BC/C9 the double-line box corners and bars.
const CountDigit kCountDigits[3] = {
    {10,
     3,
     {" \xDB\xDB\xBB", "\xDB\xDB\xDB\xBA", "\xC8\xDB\xDB\xBA", " \xDB\xDB\xBA", " \xDB\xDB\xBA",
      " \xC8\xCD\xBC"}},
    {14,
     2,
     {"      \xDB\xDB\xDB\xDB\xDB\xDB\xBB", "      \xC8\xCD\xCD\xCD\xCD\xDB\xDB\xBB",
      "       \xDB\xDB\xDB\xDB\xDB\xC9\xBC", "      \xDB\xDB\xC9\xCD\xCD\xCD\xBC",
      "      \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xBB", "      \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC"}},
    {12,
     1,
     {"                  \xDB\xDB\xDB\xDB\xDB\xDB\xBB",
      "                  \xC8\xCD\xCD\xCD\xCD\xDB\xDB\xBB",
      "                   \xDB\xDB\xDB\xDB\xDB\xC9\xBC",
      "                   \xC8\xCD\xCD\xCD\xDB\xDB\xBB",
      "                  \xDB\xDB\xDB\xDB\xDB\xDB\xC9\xBC",
      "                  \xC8\xCD\xCD\xCD\xCD\xCD\xBC"}},
};

}  // namespace

// The result is stored only once both screens have returned; an exception thrown out of them
// leaves the match unrecorded.
void Pinfall() {
  PinfallScreens();
  RecordPinfall();
}

void PinfallScreens() {
  const MatchState& m = matchState;
  ClearScreen(0);
  // Equal strengths match neither branch here or on the second screen, so no name is announced,
  // while the count still runs.
  if (m.OpponentStrength < m.CallerStrength) {
    MatchLine(1, "Announcer :}" + m.CallerName + " has " + m.OpponentName + " shoulders Pinned!}",
              8);
  } else if (m.CallerStrength < m.OpponentStrength) {
    MatchLine(1, "Announcer :}" + m.OpponentName + " has " + m.CallerName + " shoulders Pinned!}",
              8);
  }
  MatchLine(2, "Commentator :} The Refs Counting....!}", 8);
  for (const CountDigit& digit : kCountDigits) {
    for (const char* line : digit.lines) ShowLine(line, digit.colour);
    MatchPause(digit.pauseSeconds);
  }
  MatchContinue();

  ClearScreen(0);
  if (m.OpponentStrength < m.CallerStrength) {
    MatchLine(1, "Announcer :}" + m.CallerName + " has WON the Match!}", 8);
  } else if (m.CallerStrength < m.OpponentStrength) {
    MatchLine(1, "Announcer :}" + m.OpponentName + " has WON the Match!}", 8);
  }
  MatchContinue();
}

// An opponent with a non-empty OpponentHome is passed as not here and gets no result in
// player.dat; the caller's side is still counted.
void RecordPinfall() {
  MatchState& m = matchState;
  // The result goes to the wrestlers who fought, wherever the sysop's removal of another
  // record has moved them meanwhile.
  const ResultRecords at =
      RecordMatchResult({m.CallerRecordNumber, m.CallerOwner, m.CallerName, m.CallerStrength},
                        {m.OpponentRecordNumber, m.OpponentOwner, m.OpponentName,
                         m.OpponentStrength, m.OpponentHome.empty()});
  // 0 means the caller's wrestler is no longer stored, and the old number then stays.
  if (at.caller != 0) m.CallerRecordNumber = at.caller;
  // This session's tally for its log line, counted as player.dat counted it.
  if (m.CallerStrength > m.OpponentStrength) ++doorSession.sessionLog.matchesWon;
  if (m.CallerStrength < m.OpponentStrength) ++doorSession.sessionLog.matchesLost;
  MarkBulletinsDue();
}
