#pragma once
// The program's command line. Words that do not start with "--" are the door's own: joined by
// blanks, they are read by the DOS rules of OpenDoor (the configuration file, LOCAL, /FD, ...),
// so whatever a board passes works as it always did. Words that start with "--" are options:
// some change how the door runs, the rest are the sysop's commands, which run instead of a
// session.
#include <string>
#include <vector>

enum class RunMode {
  Door,          // a session (the door's words, --connect, --charset)
  Help,          // --help
  Version,       // --version
  Players,       // --players
  DeletePlayer,  // --delete-player OWNER [--force]
  Reset,         // --reset [--yes] [--force]
  Nodes,         // --nodes and --watch N: the node watcher's
  Watch,
  Bouts,       // --bouts
  Replay,      // --replay N [--plain]
  UsageError,  // an unknown option, a missing or bad value, options that do not go together
};

struct CommandLine {
  RunMode mode = RunMode::Door;
  std::string doorWords;    // the words that are not options, joined by blanks
  std::string lineSetting;  // --connect as the line setting "tcp:HOST:PORT"; empty without it
  std::string charset;      // --charset's value; empty without it
  std::string dropFile;     // --drop-file's path; empty without it
  std::string node;         // --node's number; empty without it
  std::string owner;        // --delete-player's
  std::string watchNode;    // --watch's
  std::string replayBout;   // --replay's
  bool plain = false;       // --plain
  bool yes = false, force = false;
  std::string error;  // UsageError: what was wrong, said before the usage
};

// args without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string UsageText();    // --help's text; the usage part of it also follows a usage error
std::string VersionText();  // "tanglemat 1.0.0"
