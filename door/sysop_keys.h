#pragma once
// The sysop's hot keys on the local keyboard, used by the input loop.
#include <cstdint>
#include <string>

#include "platform/local_console.h"

// What the shell and the chat put back when they return to the interrupted input: the screen,
// the position, the partly typed line and the continue prompt's mark (cleared meanwhile, so
// the prompt shown on return does not consume it).
struct InterruptedInput {
  InterruptedInput();
  // The closing continue prompt, then the saved screen, position and line put back.
  void Resume();

  SavedScreen screen{};
  int16_t row, col;
  std::string line;
  int16_t pending;
};

// Applies one local key code; true when the interrupted input must return at once (Escape
// during a chat). watcher is the node monitor's number of the watcher who typed it, 0 for the
// local keyboard: the shell then runs on that watcher's terminal.
bool ApplySysopKey(int keyCode, int watcher = 0);
void RunSysopShell(int watcher = 0);  // F5
void ToggleLocalDisplay();            // F9
