#pragma once
// Reading the caller's and the sysop's keys, with the sysop's hot keys, chat and shell.
#include <cstdint>
#include <string_view>

// The answer is left in doorSession.lastInput ("-1" after a time-out). The caller's cursor and
// function keys are taken out of his bytes whole; keys refused by a full line (maxLen with
// autoReturn not 1) ring the bell once for all that arrive together.
void GetInput(int16_t maxLen, int32_t timeout, int16_t echoFg, int16_t echoBg, int16_t autoReturn,
              std::string_view prompt, int16_t promptFg, int16_t promptBg, int16_t promptRow,
              int16_t promptCol, int16_t echo);
