#pragma once
// Reading the caller's and the sysop's keys, with the sysop's hot keys, chat and shell.
#include <cstdint>
#include <string_view>

#include "platform/local_console.h"

// The answer is left in doorSession.lastInput ("-1" after a time-out). The caller's cursor and
// function keys are taken out of his bytes whole; keys refused by a full line (maxLen with
// autoReturn not 1) ring the bell once for all that arrive together, and so do the caller's
// keys the code page has no character for (the line hands them over as kNotInCp437). The
// caller may type the code page's letters above ASCII too (TypeableAboveAscii in input.cpp).
void GetInput(int16_t maxLen, int32_t timeout, int16_t echoFg, int16_t echoBg, int16_t autoReturn,
              std::string_view prompt, int16_t promptFg, int16_t promptBg, int16_t promptRow,
              int16_t promptCol, int16_t echo);
// Copies the 80 x 25 local screen; page and fast are kept for the call's shape (always 0, 1).
void SCRSAVE(SavedScreen& array, int16_t page, int16_t fast);
// Redraws rows 1 to 23 of a saved screen on both screens.
void RestoreScreen(const SavedScreen& array);
