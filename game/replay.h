#pragma once
// A bout played again from its record: the live match's screens, in its order, with its texts,
// paced by wait instead of the caller's answers.
#include <functional>

#include "game/bout_log.h"

// Where the live match waited: for a continue prompt or the move prompt (seconds is the
// replay's pace there) or for the count (the live pause). false leaves the replay.
using ReplayWait = std::function<bool(int seconds)>;
inline constexpr int kReplayPromptSeconds = 3;
inline constexpr int kReplayMoveSeconds = 1;

// False when wait left it early. The session's match state is as it was afterwards.
bool ReplayBout(const BoutRecord& bout, const ReplayWait& wait);
// The caller's pace: each wait ends early at Enter (faster); any other key leaves.
bool CallerReplayWait(int seconds);
