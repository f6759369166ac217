#pragma once
#include <functional>

void ContinuePrompt();        // " Press (ENTER) to Continue ", waits for Enter
void ContinueOrExitPrompt();  // one key, left in lastInput ("E" stops a file display)
// The continue prompt's screen with another wait in place of the wait for Enter (a replay's
// pace): drawn, wait(), taken away, as ContinuePrompt does.
void ContinuePromptWith(const std::function<void()>& wait);
