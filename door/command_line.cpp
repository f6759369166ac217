#include "door/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/number_text.h"
#include "serial/port_line.h"

namespace {

constexpr OptionRow kOptions[] = {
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
    {"--bouts", "", true, RunMode::Bouts, "list the newest bouts of bouts.dat, numbered from 1"},
    {"--replay", " N", true, RunMode::Replay,
     "play bout N of that list on this terminal (a key goes faster,\nEscape leaves)"},
    {"--plain", "", true, std::nullopt, "with --replay: every screen as text on standard output"},
    {"--players", "", true, RunMode::Players,
     "list the wrestlers: record, owner, name, wins, losses, score"},
    {"--delete-player", " OWNER", true, RunMode::DeletePlayer, "remove the wrestler OWNER owns"},
    {"--reset", "", true, RunMode::Reset,
     "a new season: player.dat seeded again, scores.fmt removed;\nasks first unless --yes"},
    {"--yes", "", true, std::nullopt, "with --reset: do not ask"},
    {"--force", "", true, std::nullopt,
     "let --delete-player and --reset, which renumber the\nwrestlers, run while a node is in a "
     "session"},
    {"--bulletins", "", true, RunMode::Bulletins,
     "write the score bulletins now (bulletins/: scores, winloss\nand bouts as .ans, .asc, .txt "
     "and .html); a session that\nrecorded a match writes them at its end unless\n"
     "tanglemat.conf says bulletins = off"},
    {"--help", "", true, RunMode::Help, "this text"},
    {"--version", "", true, RunMode::Version, "the version"},
};

bool TakesValue(const OptionRow& row) {
  return !row.value.empty();
}

const OptionRow* FindOption(std::string_view name) {
  if (!name.starts_with("--")) return nullptr;  // the door's own words are no options
  for (const OptionRow& rule : kOptions) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

bool KnownCharset(std::string_view value) {
  const std::string upper = UpperCase(value);
  return upper == "CP437" || upper == "UTF8" || upper == "UTF-8" || upper == "AUTO";
}

CommandLine Only(RunMode mode) {
  CommandLine line;
  line.mode = mode;
  return line;
}

// The arguments as read so far; error is set at the first thing that cannot be read.
struct Reading {
  CommandLine line;
  std::vector<std::string_view> words;
  std::optional<RunMode> mode;
  std::string modeName;
  bool help = false, version = false, doorOption = false;
  std::string error;
};

void ApplySessionOption(std::string_view name, const std::string& value, Reading& r);

// --replay N: the bout's number in the --bouts listing.
void ApplyReplay(const std::string& value, Reading& r) {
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
void Apply(const OptionRow& rule, std::string_view name, const std::string& value, Reading& r) {
  if (rule.mode == RunMode::Help) r.help = true;
  if (rule.mode == RunMode::Version) r.version = true;
  if (rule.mode && rule.mode != RunMode::Help && rule.mode != RunMode::Version) {
    if (r.mode) {
      r.error = r.modeName + " and " + std::string(name) + " do not go together";
      return;
    }
    r.mode = rule.mode;
    r.modeName = std::string(name);
  }
  ApplyCommandValue(name, value, r);
  ApplySessionOption(name, value, r);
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
    if (Trim(value).empty() || value.find(' ') != std::string::npos) {
      r.error = "--drop-file needs a path without blanks";
    }
    line.dropFile = value;
    r.doorOption = true;
  }
  if (name == "--node") {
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
  const std::string_view name = arg.substr(0, equals);
  const OptionRow* rule = FindOption(name);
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
    if (i + 1 < args.size()) value = args[++i];
  }
  if (r.error.empty()) Apply(*rule, name, value, r);
}

// What does not go together; empty when all does.
std::string Mismatch(const Reading& r) {
  const CommandLine& line = r.line;
  if (line.mode != RunMode::Door && (!r.words.empty() || r.doorOption)) {
    return r.modeName + " runs instead of a session: it takes no configuration file, " +
           "--drop-file, --node, --connect or --charset";
  }
  if (line.mode == RunMode::Door) {
    // The first word is the configuration file, as the door's start-up reads it.
    const bool local = std::any_of(r.words.begin(), r.words.end(),
                                   [](std::string_view w) { return UpperCase(w) == "LOCAL"; });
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
    if (value.empty()) continue;
    if (!line.doorWords.empty()) line.doorWords += ' ';
    line.doorWords += word;
    line.doorWords += value;
  }
  line.mode = r.mode.value_or(RunMode::Door);
  if (const std::string mismatch = Mismatch(r); !mismatch.empty()) return Wrong(mismatch);
  return line;
}

std::string VersionText() {
  return "tanglemat " TANGLEMAT_VERSION;
}

std::span<const OptionRow> OptionRows() {
  return kOptions;
}

namespace {

constexpr size_t kUsageTextColumn = 26;

// The rows of one part of the usage: the word or option and its value, then its text from the
// text column on (the option alone on its line when it reaches that far).
std::string UsageRows(bool commands) {
  std::string text;
  for (const OptionRow& row : kOptions) {
    if (row.command != commands) continue;
    std::string line = "  " + std::string(row.name) + std::string(row.value) + " ";
    if (line.size() > kUsageTextColumn) line = TrimRight(line) + "\n";
    for (std::string_view help = row.help;;) {
      const size_t end = help.find('\n');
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

std::string UsageText() {
  return R"(Usage:
  tanglemat CONFIG [LOCAL] [/FD] [--charset=cp437|utf8|auto] [--connect=[HOST:]PORT]
  tanglemat --drop-file=PATH [--node=N] [--charset=...] [--connect=...]
  tanglemat LOCAL
  tanglemat --nodes | --watch N
  tanglemat --bouts | --replay N [--plain]
  tanglemat --players | --delete-player OWNER [--force] | --reset [--yes] [--force]
  tanglemat --bulletins
  tanglemat --help | --version

Quillmoor's Tanglemat, a wrestling door for bulletin-board systems. Run it in the game
folder: player.dat, scores.fmt, LINTEL.ERR, tanglemat.log and nodes/ are kept there,
tanglemat.conf holds the settings every node shares (bbs-name, sysop, board,
wrestler-owner, unreadable-minutes, bulletins, bulletins-folder), and
the display files (open.ans, open.asc, instruct.ans, instruct.asc) are read from there
first, then from the installed ones.

A session:
  CONFIG                  the node configuration file: line 1 the drop file's path,
                          line 2 the board's name, lines 3 and 4 the sysop's names
)" + UsageRows(false) +
         R"(
The sysop's commands, safe while nodes play:
)" + UsageRows(true) +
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
