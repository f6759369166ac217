#include "door/prompts.h"

#include "door/input.h"

// Interim prompts: wait for the key only.
void ContinuePrompt() {
  GetInput(80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
}
void ContinueOrExitPrompt() {
  GetInput(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
}
