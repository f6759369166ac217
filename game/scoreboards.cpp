#include "game/scoreboards.h"

// Interim.
void ShowScoreboards() {}
