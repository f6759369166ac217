/*
 * Turns the argument words into one CommandLine in two steps. The words are first gathered in a
 * Reading, where each option is looked up in a table and applied, and reading stops at the first
 * error. Then help and version are answered, the door's own words are put together again, and the
 * combination as a whole is checked. Nothing is printed here: a failure comes back as a
 * CommandLine in mode UsageError that carries its message.
 */
#include "game/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/number_text.h"
#include "serial/port_line.h"

namespace {

// Options that take a value take it after "=" or as the next word.
struct OptionRule {
  // With its dashes and without "=", as ReadOption cuts it from the argument.
  std::string_view name;
  bool takesValue;
  std::optional<RunMode> mode;  // the mode it selects; none for the door's options and modifiers
};

// A row only makes an option known and says how it is read. What it sets is decided by name in
// Apply and ApplyCommandValue, so a new row without a mode needs a branch there too, or the option
// is accepted and does nothing.
constexpr OptionRule kOptions[] = {
    {"--help", false, RunMode::Help},       {"--version", false, RunMode::Version},
    {"--players", false, RunMode::Players}, {"--delete-player", true, RunMode::DeletePlayer},
    {"--reset", false, RunMode::Reset},     {"--nodes", false, RunMode::Nodes},
    {"--watch", true, RunMode::Watch},      {"--connect", true, std::nullopt},
    {"--charset", true, std::nullopt},      {"--yes", false, std::nullopt},
    {"--force", false, std::nullopt},       {"--drop-file", true, std::nullopt},
    {"--node", true, std::nullopt},         {"--bouts", false, RunMode::Bouts},
    {"--replay", true, RunMode::Replay},    {"--plain", false, std::nullopt},
};

// Names match whole and in their exact case, without abbreviations. The pointer leads into the
// constant table, so it stays good after the call.
const OptionRule* FindOption(std::string_view name) {
  for (const OptionRule& rule : kOptions) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// Case does not matter for the test, but the caller keeps the value as it was typed.
bool KnownCharset(std::string_view value) {
  const std::string upper = UpperCase(value);
  return upper == "CP437" || upper == "UTF8" || upper == "UTF-8" || upper == "AUTO";
}

// A fresh line with nothing but the mode, so that values read before --help or before an error do
// not travel along.
CommandLine Only(RunMode mode) {
  CommandLine line;
  line.mode = mode;
  return line;
}

// The arguments as read so far; error is set at the first thing that cannot be read.
struct Reading {
  CommandLine line;
  // Views into the caller's args, not copies: a Reading must not outlive them.
  std::vector<std::string_view> words;
  // The one command chosen; none means a session. Help and version are flags of their own, so they
  // can stand beside any command without a clash.
  std::optional<RunMode> mode;
  std::string modeName;
  // doorOption notes that --connect, --drop-file, --node or --charset was given, which Mismatch
  // refuses beside a command.
  bool help = false, version = false, doorOption = false;
  std::string error;
};

// --replay N: the bout's number in the --bouts listing.
void ApplyReplay(const std::string& value, Reading& r) {
  // Seven digits at most, so that stol below can neither overflow nor meet a letter: it runs only
  // when this test has passed. "0012" is accepted and kept as typed, "0" and "12345678" are
  // refused.
  const bool digits = !value.empty() && value.size() <= 7 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stol(value) == 0)
    r.error = "--replay " + value + " is not a bout (1, 2, ...)";
  r.line.replayBout = value;
}

// The sysop's commands' values and modifiers.
void ApplyCommandValue(std::string_view name, const std::string& value, Reading& r) {
  CommandLine& line = r.line;
  if (name == "--delete-player") line.owner = value;
  if (name == "--watch") line.watchNode = value;
  if (name == "--replay") ApplyReplay(value, r);
  if (name == "--plain") line.plain = true;
  if (name == "--yes") line.yes = true;
  if (name == "--force") line.force = true;
}

// What option name with value sets.
void Apply(const OptionRule& rule, std::string_view name, const std::string& value, Reading& r) {
  CommandLine& line = r.line;
  if (rule.mode == RunMode::Help) r.help = true;
  if (rule.mode == RunMode::Version) r.version = true;
  if (rule.mode && rule.mode != RunMode::Help && rule.mode != RunMode::Version) {
    // A second command is refused even when it repeats the first. For --nodes --players the
    // message names both in the order given, which is why modeName is kept.
    if (r.mode) {
      r.error = r.modeName + " and " + std::string(name) + " do not go together";
      return;
    }
    r.mode = rule.mode;
    r.modeName = std::string(name);
  }
  ApplyCommandValue(name, value, r);
  if (name == "--connect") {
    const std::optional<TcpAddress> address = ParseTcpAddress(value, "127.0.0.1");
    if (!address) r.error = "--connect=" + value + " is not [HOST:]PORT";
    if (address) line.lineSetting = "tcp:" + address->host + ":" + std::to_string(address->port);
    r.doorOption = true;
  }
  if (name == "--drop-file") {
    // The path is later joined into doorWords, where a blank separates words, so a path with one
    // would be split. An empty path has to be caught here, because further on an empty dropFile
    // means that the option was not given.
    if (Trim(value).empty() || value.find(' ') != std::string::npos) {
      r.error = "--drop-file needs a path without blanks";
    }
    line.dropFile = value;
    r.doorOption = true;
  }
  if (name == "--node") {
    // Four digits hold the number to 9999, which fits 16 bits; the test for 0 then also refuses
    // "0000".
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
  // Without "=" the position is npos and the name is the whole word. Only the first "=" divides,
  // so --drop-file=a=b has the value "a=b".
  const std::string_view name = arg.substr(0, equals);
  const OptionRule* rule = FindOption(name);
  if (rule == nullptr) {
    r.error = "unknown option " + std::string(name);
    return;
  }
  std::string value;
  if (equals != std::string_view::npos) {
    // Even an empty value counts as one here: --yes= is refused.
    if (!rule->takesValue) r.error = std::string(name) + " takes no value";
    value = std::string(arg.substr(equals + 1));
  } else if (rule->takesValue) {
    if (i + 1 == args.size()) r.error = std::string(name) + " needs a value";
    // Moving i on makes the loop in ParseCommandLine skip the word just used. It is taken whatever
    // it looks like, even when it starts with "--".
    if (i + 1 < args.size()) value = args[++i];
  }
  if (r.error.empty()) Apply(*rule, name, value, r);
}

// What does not go together; empty when all does.
std::string Mismatch(const Reading& r) {
  const CommandLine& line = r.line;
  // modeName is filled whenever the mode is not Door, since Apply sets the two together, so the
  // message always has a command to name.
  if (line.mode != RunMode::Door && (!r.words.empty() || r.doorOption)) {
    return r.modeName + " runs instead of a session: it takes no configuration file, " +
           "--drop-file, --node, --connect or --charset";
  }
  if (line.mode == RunMode::Door) {
    // The first word is the configuration file, as the door's start-up reads it.
    const bool local = std::any_of(r.words.begin(), r.words.end(),
                                   [](std::string_view w) { return UpperCase(w) == "LOCAL"; });
    // LOCAL counts wherever it stands, but only the first word can be the configuration file.
    // "node1.cfg LOCAL" therefore has both, and LOCAL alone is enough for a session without any
    // file.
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
  if (line.yes && line.mode != RunMode::Reset) return "--yes goes with --reset";
  if (line.plain && line.mode != RunMode::Replay) return "--plain goes with --replay";
  if (line.force && line.mode != RunMode::Reset && line.mode != RunMode::DeletePlayer) {
    return "--force goes with --delete-player or --reset";
  }
  // A missing value was already refused in ReadOption; this catches an empty or blank one, as from
  // --delete-player= with nothing after it.
  if (line.mode == RunMode::DeletePlayer && Trim(line.owner).empty()) {
    return "--delete-player needs the owner's name";
  }
  return {};
}

CommandLine Wrong(std::string error) {
  CommandLine line = Only(RunMode::UsageError);
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  Reading r;
  for (size_t i = 0; i < args.size() && r.error.empty(); ++i) {
    if (args[i].starts_with("--")) {
      ReadOption(args, i, r);
    } else {
      r.words.emplace_back(args[i]);
    }
  }
  if (!r.error.empty()) return Wrong(r.error);
  // Help comes before version, and both before the check of combinations, so --players --yes
  // --help shows the help. An unknown option still wins over them, because all words are read
  // first.
  if (r.help) return Only(RunMode::Help);
  if (r.version) return Only(RunMode::Version);

  CommandLine& line = r.line;
  // The words keep their order and go in ahead of the options, so the configuration file stays the
  // first word.
  for (const std::string_view word : r.words) {
    if (!line.doorWords.empty()) line.doorWords += ' ';
    line.doorWords += word;
  }
  // The door's start-up takes these out of its own words, wherever they stand.
  for (const auto& [word, value] :
       {std::pair<const char*, const std::string&>{"--charset=", line.charset},
        {"--drop-file=", line.dropFile},
        {"--node=", line.node}}) {
    // An option not given leaves no trace. Those given are always written with "=", however they
    // were typed: node1.cfg --charset utf8 becomes "node1.cfg --charset=utf8". --connect is not
    // among them; it travels in lineSetting.
    if (value.empty()) continue;
    if (!line.doorWords.empty()) line.doorWords += ' ';
    line.doorWords += word;
    line.doorWords += value;
  }
  // Must be set before Mismatch, which reads the mode through r.line, the same object as line.
  line.mode = r.mode.value_or(RunMode::Door);
  if (const std::string mismatch = Mismatch(r); !mismatch.empty()) return Wrong(mismatch);
  return line;
}

// The two literals are joined when compiling, so TANGLEMAT_VERSION has to be defined as a quoted
// string.
std::string VersionText() {
  return "tanglemat " TANGLEMAT_VERSION;
}

// A raw string: blanks and line ends appear just as they stand, and a closing parenthesis followed
// by a double quote would end the text early.
std::string UsageText() {
  return R"(Usage:
  tanglemat CONFIG [LOCAL] [/FD] [--charset=cp437|utf8|auto] [--connect=[HOST:]PORT]
  tanglemat --drop-file=PATH [--node=N] [--charset=...] [--connect=...]
  tanglemat LOCAL
  tanglemat --nodes | --watch N
  tanglemat --bouts | --replay N [--plain]
  tanglemat --players | --delete-player OWNER [--force] | --reset [--yes] [--force]
  tanglemat --help | --version

Quillmoor's Tanglemat, a wrestling door for bulletin-board systems. Run it in the game
folder: player.dat, scores.fmt, LINTEL.ERR, tanglemat.log and nodes/ are kept there,
tanglemat.conf holds the settings every node shares (bbs-name, sysop, board,
wrestler-owner, unreadable-minutes), and
the display files (open.ans, open.asc, instruct.ans, instruct.asc) are read from there
first, then from the installed ones.

A session:
  CONFIG                  the node configuration file: line 1 the drop file's path,
                          line 2 the board's name, lines 3 and 4 the sysop's names
  --drop-file=PATH        the drop file, in place of CONFIG: one entry for every node,
                          the names from tanglemat.conf (bbs-name, sysop)
  --node=N                with --drop-file: the node number, over the drop file's
  LOCAL                   play on this console alone, without a drop file or a line
  /FD                     accepted for boards that pass it (FOSSIL); nothing to do here
  --charset=SET           the caller's character set: cp437, utf8 or auto (the default)
  --connect=[HOST:]PORT   connect to the port the board opened for this session
                          (host 127.0.0.1) and play over it, without telnet handling

The sysop's commands, safe while nodes play:
  --nodes                 list the nodes in a session
  --watch N               the sysop's console of node N on this terminal (Ctrl-] leaves)
  --bouts                 list the newest bouts of bouts.dat, numbered from 1
  --replay N              play bout N of that list on this terminal (a key goes faster,
                          Escape leaves); with --plain, every screen as text on standard output
  --players               list the wrestlers: record, owner, name, wins, losses, score
  --delete-player OWNER   remove the wrestler OWNER owns
  --reset                 a new season: player.dat seeded again, scores.fmt removed;
                          asks first unless --yes
  --force                 let --delete-player and --reset, which renumber the
                          wrestlers, run while a node is in a session
  --help, --version       this text; the version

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
  PCBDRIVE, PCBDIR, PCBNODE, WCNODEID, PCBDAT, IRQ   read as PCBoard doors read them

Exit status: 0 a session's end (a hang-up too), 1 an error (logged to LINTEL.ERR and
standard error), 2 a usage error. More in tanglemat(6) and the README.
)";
}
