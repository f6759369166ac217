#pragma once
// Asks the caller's terminal for its cursor position; an answer means ANSI (ansiMode -1).
void DetectAnsi();
