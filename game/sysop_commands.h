#pragma once
// What the program runs instead of a session: the usage, the version, and the sysop's commands
// on the players file, which take player.dat's locks as the nodes do, so they are safe while
// nodes play. They work on the current folder, the game folder.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "door/command_line.h"

// The game's commands as rows the kit's parser reads (and --help and the man page show), with
// their synopsis lines.
GameOptions GameCommandOptions();

enum class GameCommand {
  None,
  Players,
  DeletePlayer,
  Reset,
  Bulletins,
  Bouts,
  Replay,
  Circuit,
  CircuitPack,
  CircuitToss,
  CircuitSeason
};
// The game's command of a parsed line, with its values and modifiers.
struct GameCommandLine {
  GameCommand command = GameCommand::None;
  std::string owner;       // --delete-player's
  std::string replayBout;  // --replay's
  bool plain = false;      // --plain
  bool yes = false, force = false;
};
GameCommandLine ReadGameCommand(const CommandLine& line);
// The arguments (without the program's name) as the executable parses them: the kit's rows and
// the game's.
CommandLine ParseGameCommandLine(const std::vector<std::string>& args);

// The exit code of what line asks for when it is not a session; nullopt for a session. in gives
// --reset's answer; out gets listings and reports, err the faults and the question.
std::optional<int> RunSysopCommand(const CommandLine& line, std::istream& in, std::ostream& out,
                                   std::ostream& err);

// The nodes in a session now: the sockets in the nodes folder (TANGLEMAT_NODES, else nodes/ in
// the game folder) that take a connection. One left behind by a door that died takes none.
int LiveNodeCount();
