#pragma once
// Reading the caller's and the sysop's keys, with the sysop's hot keys, chat and shell.
#include <cstdint>
#include <string>
#include <string_view>

// GetInput's arguments by name, in its order; what is left out is 0, off or empty.
struct InputOptions {
  int16_t maxLen = 0;   // the longest answer; 0: as long as the screen's rows allow
  int32_t timeout = 0;  // seconds the caller has for his answer; 0: no limit
  int16_t echoFg = 0, echoBg = 0;
  bool autoReturn = false;       // the answer ends by itself at maxLen characters
  std::string_view prompt = "";  // shown first, with the colour codes read
  int16_t promptFg = 0, promptBg = 0, promptRow = 0, promptCol = 0;
  bool echo = false;  // the typed characters are shown
};

// Reads an answer from the caller's line and the local keyboard, with the sysop's keys, and
// returns it; it is also left in doorSession.input.lastInput ("-1" after a time-out). The caller's
// cursor and function keys are taken out of his bytes whole; keys refused by a full line (maxLen
// without autoReturn) ring the bell once for all that arrive together, and so do the caller's
// keys the code page has no character for (the line hands them over as kNotInCp437). The
// caller may type the code page's letters above ASCII too (TypeableAboveAscii in input.cpp).
std::string ReadInput(const InputOptions& options);
// The same with the arguments by position (autoReturn and echo count only when they are 1).
void GetInput(int16_t maxLen, int32_t timeout, int16_t echoFg, int16_t echoBg, int16_t autoReturn,
              std::string_view prompt, int16_t promptFg, int16_t promptBg, int16_t promptRow,
              int16_t promptCol, int16_t echo);
