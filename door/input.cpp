#include "door/input.h"

#include "door/display.h"
#include "door/services.h"
#include "door/session.h"

// Interim line input: keys until Enter. The full editor and the sysop keys replace it.
void GetInput(int16_t, int32_t, int16_t, int16_t, int16_t, std::string_view, int16_t, int16_t,
              int16_t, int16_t, int16_t) {
  doorSession.lastInput.clear();
  for (;;) {
    int key = Services().keyboard->ReadKey();
    if (key == 13) break;
    if (key > 0 && key < 256) {
      doorSession.lastInput += static_cast<char>(key);
      continue;
    }
    WaitForInputOrDeadline(30000);
  }
  NewLines(1);
}

void SCRSAVE(SavedScreen& array, int16_t, int16_t) {
  array = Console().Save();
}
void RestoreScreen(const SavedScreen&) {}
