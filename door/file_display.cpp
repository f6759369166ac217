#include "door/file_display.h"

// Interim: nothing shown.
void ShowTextFile(std::string_view, int16_t, int16_t) {}
