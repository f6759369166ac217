#include "door/exit.h"

#include "door/session.h"

// Interim endings; the farewell, the log and the write-back come with the prompts and exits.
void CloseDoor(std::string_view) {
  throw DoorExit{0};
}
void ReportError(int16_t location, int16_t errorNumber) {
  doorSession.lastErrorLocation = location;
  doorSession.lastErrorNumber = errorNumber;
  throw DoorExit{0};
}
const char* ErrorText(int16_t) {
  return "Undefined error";
}
void BigText(std::string_view, std::string_view, int16_t, int16_t, uint8_t) {}
