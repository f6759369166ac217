/*
 * Reads the program's arguments into a CommandLine and writes the usage text, both from the same
 * option rows. ParseCommandLine sends each argument starting with "--" through ReadOption,
 * FindOption and Apply, which gather what they find in one Reading, and keeps the others as words.
 * Reading stops at the first error; otherwise help and version are answered before any check of
 * whether the arguments fit together. The words and three of the session options are then joined
 * into doorWords, and Mismatch judges the whole. A refused command line comes back with mode
 * UsageError and only the error text filled in.
 */
#include "door/command_line.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/number_text.h"
#include "serial/port_line.h"

namespace {

// The kit's rows before the game's, then after them.
constexpr OptionRow kKitRows[] = {
    {"LOCAL", "", false, std::nullopt, "play on this console alone, without a drop file or a line"},
    {"/FD", "", false, std::nullopt,
     "accepted for boards that pass it (FOSSIL); nothing to do here"},
    {"--charset", "=SET", false, std::nullopt,
     "the caller's character set: cp437, utf8 or auto (the default)"},
    {"--connect", "=[HOST:]PORT", false, std::nullopt,
     "connect to the port the board opened for this session\n(host 127.0.0.1) and play over it, "
     "without telnet handling"},
    {"--drop-file", "=PATH", false, std::nullopt,
     "the drop file, in place of CONFIG: one entry for every node,\nthe names from "
     "tanglemat.conf (bbs-name, sysop)"},
    {"--node", "=N", false, std::nullopt,
     "with --drop-file: the node number, over the drop file's"},
    {"--nodes", "", true, RunMode::Nodes, "list the nodes in a session"},
    {"--watch", " N", true, RunMode::Watch,
     "the sysop's console of node N on this terminal (Ctrl-] leaves)"},
};
constexpr OptionRow kKitEndRows[] = {
    {"--help", "", true, RunMode::Help, "this text"},
    {"--version", "", true, RunMode::Version, "the version"},
};

// The value column of the usage doubles as the flag: "=N" and " N" both mean a value is required.
bool TakesValue(const OptionRow& row) {
  return !row.value.empty();
}

// The row of option name, and whether it is one of the game's.
std::pair<const OptionRow*, bool> FindOption(std::string_view name, const GameOptions& game) {
  if (!name.starts_with("--")) return {nullptr, false};  // the door's own words are no options
  // Names must match whole, so --node and --nodes stay apart. The kit's rows are searched first,
  // so a game row with the same name would not be reached.
  for (const std::span<const OptionRow> rows :
       {std::span<const OptionRow>(kKitRows), std::span<const OptionRow>(kKitEndRows)}) {
    for (const OptionRow& rule : rows) {
      if (rule.name == name) return {&rule, false};
    }
  }
  for (const OptionRow& rule : game.rows) {
    if (rule.name == name) return {&rule, true};
  }
  return {nullptr, false};
}

bool KnownCharset(std::string_view value) {
  // Case does not matter, and UTF-8 with a hyphen passes too; the value itself is stored as typed.
  const std::string upper = UpperCase(value);
  return upper == "CP437" || upper == "UTF8" || upper == "UTF-8" || upper == "AUTO";
}

// Starts from an empty CommandLine, so nothing read earlier is carried over into a help, version
// or error result.
CommandLine Only(RunMode mode) {
  CommandLine line;
  line.mode = mode;
  return line;
}

// The arguments as read so far; error is set at the first thing that cannot be read.
struct Reading {
  const GameOptions* game = nullptr;
  CommandLine line;
  // Views into the caller's argument strings, valid only while those live; ParseCommandLine copies
  // them into doorWords.
  std::vector<std::string_view> words;
  std::optional<RunMode> mode;
  std::string modeName;
  // doorOption records that --connect, --drop-file, --node or --charset was given, which Mismatch
  // refuses beside another mode.
  bool help = false, version = false, doorOption = false;
  std::string error;
};

void ApplySessionOption(std::string_view name, const std::string& value, Reading& r);

// What option name with value sets; a row of the game's is kept as given, for the game to read.
void Apply(const OptionRow& rule, bool gameRow, std::string_view name, const std::string& value,
           Reading& r) {
  if (rule.check != nullptr) {
    if (std::string wrong = rule.check(value); !wrong.empty()) {
      r.error = std::move(wrong);
      return;
    }
  }
  if (gameRow) r.line.gameOptions.push_back({std::string(name), value});
  if (rule.mode == RunMode::Game) r.line.command = std::string(name);
  if (rule.mode == RunMode::Help) r.help = true;
  if (rule.mode == RunMode::Version) r.version = true;
  // Help and version stay out of the conflict test, so --nodes --help shows the help, while
  // --nodes --watch 2 is refused. A mode can be given only once: the same option twice fails here
  // too.
  if (rule.mode && rule.mode != RunMode::Help && rule.mode != RunMode::Version) {
    if (r.mode) {
      r.error = r.modeName + " and " + std::string(name) + " do not go together";
      return;
    }
    r.mode = rule.mode;
    r.modeName = std::string(name);
  }
  if (name == "--watch") r.line.watchNode = value;
  if (!gameRow) ApplySessionOption(name, value, r);
}

// What a session's option name with value sets.
void ApplySessionOption(std::string_view name, const std::string& value, Reading& r) {
  CommandLine& line = r.line;
  if (name == "--connect") {
    const std::optional<TcpAddress> address = ParseTcpAddress(value, "127.0.0.1");
    if (!address) r.error = "--connect=" + value + " is not [HOST:]PORT";
    if (address) line.lineSetting = "tcp:" + address->host + ":" + std::to_string(address->port);
    r.doorOption = true;
  }
  if (name == "--drop-file") {
    // ParseCommandLine joins this path into doorWords, where blanks separate the words, so a path
    // with a blank in it would look like two words.
    if (Trim(value).empty() || value.find(' ') != std::string::npos) {
      r.error = "--drop-file needs a path without blanks";
    }
    line.dropFile = value;
    r.doorOption = true;
  }
  if (name == "--node") {
    // Four digits at most keep the number within int16_t before it is converted; 0 and 0000 are
    // then refused. The text is kept as typed, leading zeros included.
    const bool digits = !value.empty() && value.size() <= 4 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || Int16Value(value) == 0) r.error = "--node=" + value + " is not a node (1-9999)";
    line.node = value;
    r.doorOption = true;
  }
  if (name == "--charset") {
    if (!KnownCharset(value)) r.error = "--charset=" + value + " is not cp437, utf8 or auto";
    line.charset = value;
    r.doorOption = true;
  }
}

// The option at args[i], with its value after "=" or as the next word (i then moves on).
void ReadOption(const std::vector<std::string>& args, size_t& i, Reading& r) {
  const std::string_view arg = args[i];
  const size_t equals = arg.find('=');
  // Only the first equals sign divides, so a value may contain others. Without one, equals is npos
  // and substr returns the whole argument.
  const std::string_view name = arg.substr(0, equals);
  const auto [rule, gameRow] = FindOption(name, *r.game);
  if (rule == nullptr) {
    r.error = "unknown option " + std::string(name);
    return;
  }
  std::string value;
  if (equals != std::string_view::npos) {
    if (!TakesValue(*rule)) r.error = std::string(name) + " takes no value";
    value = std::string(arg.substr(equals + 1));
  } else if (TakesValue(*rule)) {
    if (i + 1 == args.size()) r.error = std::string(name) + " needs a value";
    // The next argument is taken whatever it looks like, so "--watch --nodes" makes "--nodes" the
    // node to watch. Moving i on keeps the caller's loop from reading the value as an argument of
    // its own.
    if (i + 1 < args.size()) value = args[++i];
  }
  if (r.error.empty()) Apply(*rule, gameRow, name, value, r);
}

// A modifier given without a command it goes with: what to say; empty when it goes.
std::string NotWith(std::string_view name, std::string_view command, const GameOptions& game) {
  const OptionRow* rule = FindOption(name, game).first;
  if (rule == nullptr || rule->goesWith.empty()) return {};
  std::vector<std::string_view> commands;
  for (std::string_view rest = rule->goesWith; !rest.empty();) {
    const size_t blank = rest.find(' ');
    commands.push_back(rest.substr(0, blank));
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  if (std::find(commands.begin(), commands.end(), command) != commands.end()) return {};
  std::string said = std::string(name) + " goes with ";
  for (size_t i = 0; i < commands.size(); ++i) {
    // Three commands A, B and C read "A, B or C".
    if (i > 0) said += i + 1 == commands.size() ? " or " : ", ";
    said += commands[i];
  }
  return said;
}

// What does not go together; empty when all does.
std::string Mismatch(const Reading& r) {
  const CommandLine& line = r.line;
  // modeName is filled in here: a mode other than Door was set by an option, and help and version
  // have returned already.
  if (line.mode != RunMode::Door && (!r.words.empty() || r.doorOption)) {
    return r.modeName + " runs instead of a session: it takes no configuration file, " +
           "--drop-file, --node, --connect or --charset";
  }
  if (line.mode == RunMode::Door) {
    // The first word is the configuration file, as the door's start-up reads it.
    const bool local = std::any_of(r.words.begin(), r.words.end(),
                                   [](std::string_view w) { return UpperCase(w) == "LOCAL"; });
    // Only the first word can name the file: in "node1.cfg LOCAL" it is node1.cfg, while a leading
    // LOCAL means none was given.
    const bool configWord = !r.words.empty() && UpperCase(r.words.front()) != "LOCAL";
    if (!line.dropFile.empty() && configWord) {
      return "--drop-file takes the place of the configuration file " +
             std::string(r.words.front());
    }
    if (!configWord && line.dropFile.empty() && !local) {
      return "a session needs a configuration file, --drop-file=PATH or LOCAL";
    }
    if (!line.node.empty() && line.dropFile.empty()) return "--node goes with --drop-file";
  }
  // In a session command is empty, so a game option that must go with a command is refused there
  // as well.
  for (const GivenOption& given : line.gameOptions) {
    if (std::string wrong = NotWith(given.name, line.command, *r.game); !wrong.empty()) {
      return wrong;
    }
  }
  return {};
}

CommandLine Wrong(std::string error) {
  CommandLine line = Only(RunMode::UsageError);
  line.error = std::move(error);
  return line;
}

}  // namespace

bool HasOption(const CommandLine& line, std::string_view name) {
  return std::any_of(line.gameOptions.begin(), line.gameOptions.end(),
                     [&](const GivenOption& given) { return given.name == name; });
}

// The first occurrence wins. An absent option and one given an empty value both yield an empty
// string; HasOption tells them apart.
std::string OptionValue(const CommandLine& line, std::string_view name) {
  for (const GivenOption& given : line.gameOptions) {
    if (given.name == name) return given.value;
  }
  return {};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const GameOptions& game) {
  Reading r;
  r.game = &game;
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    if (args[i].starts_with("--")) {
      ReadOption(args, i, r);
    } else {
      r.words.emplace_back(args[i]);
    }
  }
  // An error outranks help, so --help before an unknown option is a usage error; help in turn
  // outranks version.
  if (!r.error.empty()) return Wrong(r.error);
  if (r.help) return Only(RunMode::Help);
  if (r.version) return Only(RunMode::Version);

  CommandLine& line = r.line;
  for (const std::string_view word : r.words) {
    if (!line.doorWords.empty()) line.doorWords += ' ';
    line.doorWords += word;
  }
  // The door's start-up takes these out of its own words, wherever they stand.
  for (const auto& [word, value] :
       {std::pair<const char*, const std::string&>{"--charset=", line.charset},
        {"--drop-file=", line.dropFile},
        {"--node=", line.node}}) {
    // With the words node1.cfg LOCAL and charset utf8, doorWords becomes "node1.cfg LOCAL
    // --charset=utf8". --connect is not in this list, as it travels in lineSetting.
    if (value.empty()) continue;
    if (!line.doorWords.empty()) line.doorWords += ' ';
    line.doorWords += word;
    line.doorWords += value;
  }
  // Must come before Mismatch, which reads the mode through r; line refers to r.line.
  line.mode = r.mode.value_or(RunMode::Door);
  if (const std::string mismatch = Mismatch(r); !mismatch.empty()) return Wrong(mismatch);
  return line;
}

std::string VersionText() {
  // The two literals are joined at compile time, so TANGLEMAT_VERSION has to be a macro that
  // expands to a string literal.
  return "tanglemat " TANGLEMAT_VERSION;
}

std::vector<OptionRow> OptionRows(const GameOptions& game) {
  std::vector<OptionRow> rows(std::begin(kKitRows), std::end(kKitRows));
  rows.insert(rows.end(), game.rows.begin(), game.rows.end());
  rows.insert(rows.end(), std::begin(kKitEndRows), std::end(kKitEndRows));
  return rows;
}

namespace {

// The hand-written rows in UsageText are padded to the same column, so the two must change
// together.
constexpr size_t kUsageTextColumn = 26;

// The rows of one part of the usage: the word or option and its value, then its text from the
// text column on (the option alone on its line when it reaches that far).
std::string UsageRows(const std::vector<OptionRow>& rows, bool commands) {
  std::string text;
  for (const OptionRow& row : rows) {
    if (row.command != commands) continue;
    // The trailing blank counts in the length, so option and text stay at least one blank apart; "
    // --node=N " is 11 characters and gets padded to 26.
    std::string line = "  " + std::string(row.name) + std::string(row.value) + " ";
    if (line.size() > kUsageTextColumn) line = TrimRight(line) + "\n";
    for (std::string_view help = row.help;;) {
      const size_t end = help.find('\n');
      // Pads the last line only: rfind finds where it begins, and npos + 1 wraps to 0 while there
      // is no line end yet. The max keeps resize from shortening the line.
      line.resize(std::max(line.size(), kUsageTextColumn + line.rfind('\n') + 1), ' ');
      line.append(help.substr(0, end));
      line += '\n';
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
    }
    text += line;
  }
  return text;
}

}  // namespace

// The game's synopsis is inserted as it is, so it must bring its own indentation and closing line
// end, or the --help line would run on from it.
std::string UsageText(const GameOptions& game) {
  const std::vector<OptionRow> rows = OptionRows(game);
  return R"(Usage:
  tanglemat CONFIG [LOCAL] [/FD] [--charset=cp437|utf8|auto] [--connect=[HOST:]PORT]
  tanglemat --drop-file=PATH [--node=N] [--charset=...] [--connect=...]
  tanglemat LOCAL
  tanglemat --nodes | --watch N
)" + std::string(game.synopsis) +
         R"(  tanglemat --help | --version

Quillmoor's Tanglemat, a wrestling door for bulletin-board systems. Run it in the game
folder: player.dat, scores.fmt, LINTEL.ERR, tanglemat.log and nodes/ are kept there,
tanglemat.conf holds the settings every node shares (bbs-name, sysop, board,
wrestler-owner, unreadable-minutes, bulletins, bulletins-folder), and
the display files (open.ans, open.asc, instruct.ans, instruct.asc) are read from there
first, then from the installed ones.

A session:
  CONFIG                  the node configuration file: line 1 the drop file's path,
                          line 2 the board's name, lines 3 and 4 the sysop's names
)" + UsageRows(rows, false) +
         R"(
The sysop's commands, safe while nodes play:
)" + UsageRows(rows, true) +
         R"(
Environment:
  TANGLEMAT_COM<n>        the line COM<n> means: stdio (the default), fd:N, a device such
                          as /dev/ttyS0, tcp:HOST:PORT or telnet:HOST:PORT; it wins over
                          a socket named in DOOR32.SYS
  TANGLEMAT_CONSOLE       a terminal for the sysop's console
  TANGLEMAT_OWN_TERMINAL  sysop: this terminal is the sysop's in a session the drop file
                          calls local
  TANGLEMAT_CHARSET       cp437, utf8 or auto, as --charset
  TANGLEMAT_NODES         the folder of the nodes' sockets (nodes/ by default)
  TANGLEMAT_DATA          the folder of the installed display files
  TANGLEMAT_UNSHARED_LOCKS
                          allow: use a game folder whose locks stay on this machine
                          (NFS with nolock, FUSE); refused otherwise
  TANGLEMAT_AS_ROOT       yes: run as root in a game folder another user owns
  PCBDRIVE, PCBDIR, PCBNODE, WCNODEID, PCBDAT, IRQ   read as PCBoard doors read them

Exit status: 0 a session's end (a hang-up too), 1 an error (logged to LINTEL.ERR and
standard error), 2 a usage error. More in tanglemat(6) and the README.
)";
}
