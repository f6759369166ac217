// tanglemat: the door's entry point. The kit owns the process; the game hands it its session
// and its own commands.
#include "door/door_main.h"
#include "game/bulletins.h"
#include "game/game_main.h"
#include "game/player_file.h"
#include "game/sysop_commands.h"

int main(int argc, char** argv) {
  return DoorMain(argc, argv,
                  {.title = "tanglemat",
                   .version = TANGLEMAT_VERSION,
                   .session = [](const std::string& commandLine) { GameMain(commandLine); },
                   .commandRows = GameCommandOptions(),
                   .commands = RunSysopCommand,
                   .gameFile = kPlayerFileName,
                   .afterSession = WriteDueBulletins});
}
