#include "game/match.h"

// Interim: the match engine comes with its own issue.
void StartMatch(double) {}
