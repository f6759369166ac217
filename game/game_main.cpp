#include "game/game_main.h"

#include "door/display.h"
#include "door/exit.h"
#include "door/open_door.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/game_io.h"

// Interim: start-up and a stand-in screen until the game's screens land.
void GameMain(const std::string& commandLine) {
  doorSession.doorName = "Quillmoor's Tanglemat ";
  doorSession.doorVersion = "1.0.0";
  doorSession.inactivitySeconds = 15000;
  OpenDoor(commandLine);
  ClearScreen(0);
  ShowLine(" Quillmoor's Tanglemat Version 1.0", 13);
  ContinuePrompt();
  CloseDoor("Y");
}

void ScoreboardQuestion() {}
