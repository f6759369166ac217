#pragma once
// The door's ways of ending: the orderly close and the error report.
#include <cstdint>
#include <string>
#include <string_view>

// Thrown to end the run; main catches it and returns code. Tests catch it to observe an ending.
struct DoorExit {
  int code = 0;
};
// The exit code after ReportError; every other ending (a hang-up too) exits with 0.
constexpr int kErrorExitCode = 1;

[[noreturn]] void CloseDoor(std::string_view choice);
[[noreturn]] void ReportError(int16_t location, int16_t errorNumber);
// ReportError's LINTEL.ERR line (and the same on standard error) for a fault the door lives with.
void LogError(int16_t location, int16_t errorNumber);
const char* ErrorText(int16_t errorNumber);
// Draws text in 8 x 8 letters on the local console only; attribute as a PC attribute byte.
void BigText(std::string_view text, std::string_view fillText, int16_t row, int16_t col,
             uint8_t attribute);
