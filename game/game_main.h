#pragma once
#include <string>

// The program's entry after the platform is set up: settings, start-up, then the game's loop.
// Ends only by throwing DoorExit (through CloseDoor or ReportError).
[[noreturn]] void GameMain(const std::string& commandLine);
void ScoreboardQuestion();  // shows the boards on Y/y; returns, the loop goes to the main menu
