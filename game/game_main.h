#pragma once
#include <string>

// The program's entry after the platform is set up: settings, start-up, then the game's loop.
// Ends only by throwing DoorExit (through CloseDoor or ReportError) or, at a hang-up,
// CarrierLostExit: main runs it inside RunDoor.
[[noreturn]] void GameMain(const std::string& commandLine);
