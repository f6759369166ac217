#pragma once
// The local screen saved and drawn again on both screens (the shell and the chat put back the
// screen they interrupted).
#include <cstdint>

#include "platform/local_console.h"

// Copies the 80 x 25 local screen; page and fast are kept for the call's shape (always 0, 1).
void SCRSAVE(SavedScreen& array, int16_t page, int16_t fast);
// Redraws rows 1 to 23 of a saved screen on both screens.
void RestoreScreen(const SavedScreen& array);
