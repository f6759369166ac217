#pragma once
// The program's command line. Words that do not start with "--" are the door's own: joined by
// blanks, they are read by the DOS rules of OpenDoor (the configuration file, LOCAL, /FD, ...),
// so whatever a board passes works as it always did. Words that start with "--" are options:
// some change how the door runs, the rest are the sysop's commands, which run instead of a
// session.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class RunMode {
  Door,     // a session (the door's words, --connect, --charset)
  Help,     // --help
  Version,  // --version
  Nodes,    // --nodes and --watch N: the node watcher's
  Watch,
  Game,        // one of the game's commands (CommandLine::command names it)
  UsageError,  // an unknown option, a missing or bad value, options that do not go together
};

// One option the game's rows read, as given: its name and its value ("" for one taking none).
struct GivenOption {
  std::string name, value;
};

struct CommandLine {
  RunMode mode = RunMode::Door;
  std::string doorWords;    // the words that are not options, joined by blanks
  std::string lineSetting;  // --connect as the line setting "tcp:HOST:PORT"; empty without it
  std::string charset;      // --charset's value; empty without it
  std::string dropFile;     // --drop-file's path; empty without it
  std::string node;         // --node's number; empty without it
  std::string watchNode;    // --watch's
  std::string command;      // Game: the game's command given ("--players")
  std::vector<GivenOption> gameOptions;  // every option of the game's rows given, in order
  std::string error;                     // UsageError: what was wrong, said before the usage
};
// Whether the game's option name was given, and its value (empty when not given).
bool HasOption(const CommandLine& line, std::string_view name);
std::string OptionValue(const CommandLine& line, std::string_view name);

// One row per option (and per word of the door's own the usage explains): what the parser
// reads, and what --help and the man page's option list say of it, so that they cannot drift.
struct OptionRow {
  std::string_view name;        // "--watch"; or a word of the door's own ("LOCAL", "/FD")
  std::string_view value;       // how the usage shows its value ("=PATH", " N"); empty: takes none
  bool command = false;         // in the sysop's commands' part of the usage, else in a session's
  std::optional<RunMode> mode;  // the mode it selects; none for the door's options and modifiers
  std::string_view help;        // its text in the usage; each "\n" starts a further line
  // A modifier's commands, blank-separated ("--delete-player --reset"); empty: any.
  std::string_view goesWith = {};
  // What is wrong with a value given (empty when nothing); none: any value.
  std::string (*check)(std::string_view value) = nullptr;
};

// The game's own commands as the kit reads them: rows whose mode is RunMode::Game select one,
// the rest are its modifiers; and the usage's synopsis lines of them.
struct GameOptions {
  std::span<const OptionRow> rows;
  std::string_view synopsis;  // whole lines, each "  tanglemat ...\n"
};

// The rows in the man page's order: the session's words and options, the node commands, the
// game's commands and their modifiers, --help and --version.
std::vector<OptionRow> OptionRows(const GameOptions& game = {});

// args without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const GameOptions& game = {});
// --help's text; the usage part of it also follows a usage error.
std::string UsageText(const GameOptions& game = {});
std::string VersionText();  // "tanglemat 1.0.0"
