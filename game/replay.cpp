#include "game/replay.h"

#include <string>

#include "door/display.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/match.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/random_source.h"
#include "platform/number_text.h"

namespace {

struct ReplayLeft {};

// Whatever ends the replay (a key, a hang-up), the session's match goes back as it was.
struct ReplayScope {
  MatchState saved = matchState;
  ReplayScope(const MatchFeed* feed, const BoutRecord& bout) {
    InstallMatchFeed(feed);
    StartDrawReplay(bout.draws);
  }
  ~ReplayScope() {
    StopDrawReplay();
    InstallMatchFeed(nullptr);
    matchState = saved;
  }
  ReplayScope(const ReplayScope&) = delete;
  ReplayScope& operator=(const ReplayScope&) = delete;
};

}  // namespace

bool ReplayBout(const BoutRecord& bout, const ReplayWait& wait) {
  size_t nextChoice = 0;
  const auto paced = [&wait](int seconds) {
    if (!wait(seconds)) throw ReplayLeft{};
  };
  MatchFeed feed;
  feed.caller = bout.caller;
  feed.opponent = bout.opponent;
  feed.answer = [&] {
    paced(kReplayMoveSeconds);
    const int choice = nextChoice < bout.choices.size() ? bout.choices[nextChoice++] : 13;
    // The echo AskLine gives what the caller typed; an answer that was no choice is cleared
    // before the next screen, so nothing stands for it.
    std::string typed = choice >= 1 && choice <= 13 ? std::to_string(choice) : "";
    Show(typed, {.fg = 14, .bg = 1});
    NewLines(1);  // where the caller's Enter left the cursor
    return typed;
  };
  feed.continuePrompt = [&] { ContinuePromptWith([&] { paced(kReplayPromptSeconds); }); };
  feed.pause = paced;

  const ReplayScope scope(&feed, bout);
  MatchState& m = matchState;
  m = MatchState{};
  m.CallerRecordNumber = bout.callerRecord;
  m.OpponentRecordNumber = bout.opponentRecord;
  m.CallerName = TrimRight(bout.caller.WrestlerName);
  m.OpponentName = TrimRight(bout.opponent.WrestlerName);
  m.CallerOwner = bout.callerOwner;
  m.OpponentOwner = bout.opponentOwner;
  try {
    ClearScreen(0);
    PlayBout();
  } catch (const ReplayLeft&) {
    return false;
  }
  return true;
}

bool CallerReplayWait(int seconds) {
  // Marked as a prompt's wait, so that the key moves nothing on the screen; a time-out leaves
  // the mark, which would spare the next answer its line end.
  doorSession.input.promptPending = 1;
  const std::string key = ReadInput({.maxLen = 1, .timeout = seconds, .autoReturn = true});
  doorSession.input.promptPending = 0;
  return key.empty() || key == "-1";
}
