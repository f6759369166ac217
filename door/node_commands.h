#pragma once
// The kit's commands, which run instead of a session: --help, --version, the usage errors, and
// for the running nodes `tanglemat --nodes`, which lists them, and `tanglemat --watch N`, which
// shows node N's console on this terminal.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/node_sockets.h"

// The exit code of the kit's command line asks for; nullopt for a session and for the game's
// own commands. gameFile is the file that shows a folder is the game's (player.dat); the
// game's rows are in the usage it shows.
std::optional<int> RunKitCommand(const CommandLine& line, std::ostream& out, std::ostream& err,
                                 const std::string& gameFile, const GameOptions& game = {});

// The exit codes of --nodes and --watch; out gets what they say, err their faults.
int ListNodes(std::ostream& out, std::ostream& err, const std::string& gameFile);
int WatchNodeCommand(const std::string& node, std::ostream& out, std::ostream& err);
// The --nodes listing: a heading and one line per node, or the line saying there is none.
// UTF-8, for the sysop's terminal.
std::string NodeListing(const std::vector<NodeInfo>& nodes);
