#include "door/boxit.h"

// Interim: nothing drawn.
void BOXIT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
           int16_t, std::string_view, int16_t, int16_t) {}
