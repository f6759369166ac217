#include "game/sysop_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iomanip>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "door/game_folder_check.h"
#include "door/game_settings.h"
#include "door/node_commands.h"
#include "door/node_sockets.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/shared_file.h"
#include "game/bout_commands.h"
#include "game/bulletins.h"
#include "game/circuit_commands.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

constexpr int32_t kRecordsPerRead = 1000;

// --replay N: the bout's number in the --bouts listing.
std::string CheckBoutNumber(std::string_view value) {
  const bool digits = !value.empty() && value.size() <= 7 &&
                      value.find_first_not_of("0123456789") == std::string_view::npos;
  if (digits && std::stol(std::string(value)) != 0) return {};
  return "--replay " + std::string(value) + " is not a bout (1, 2, ...)";
}

std::string CheckOwner(std::string_view value) {
  return Trim(value).empty() ? "--delete-player needs the owner's name" : std::string();
}

constexpr OptionRow kGameRows[] = {
    {"--bouts", "", true, RunMode::Game, "list the newest bouts of bouts.dat, numbered from 1"},
    {"--replay", " N", true, RunMode::Game,
     "play bout N of that list on this terminal (a key goes faster,\nEscape leaves)", "",
     CheckBoutNumber},
    {"--plain", "", true, std::nullopt, "with --replay: every screen as text on standard output",
     "--replay"},
    {"--players", "", true, RunMode::Game,
     "list the wrestlers: record, owner, name, wins, losses, score"},
    {"--delete-player", " OWNER", true, RunMode::Game, "remove the wrestler OWNER owns", "",
     CheckOwner},
    {"--reset", "", true, RunMode::Game,
     "a new season: player.dat seeded again, scores.fmt removed;\nasks first unless --yes"},
    {"--yes", "", true, std::nullopt, "with --reset: do not ask", "--reset"},
    {"--force", "", true, std::nullopt,
     "let --delete-player and --reset, which renumber the\nwrestlers, run while a node is in a "
     "session",
     "--delete-player --reset"},
    {"--bulletins", "", true, RunMode::Game,
     "write the score bulletins now (bulletins/: scores, winloss\nand bouts as .ans, .asc, .txt "
     "and .html); a session that\nrecorded a match writes them at its end unless\n"
     "tanglemat.conf says bulletins = off"},
    {"--circuit", "", true, RunMode::Game,
     "the circuit's state (circuit.cfg): links, the last file in\nand out of each and its age, "
     "events waiting for an ack,\ngaps, files set aside"},
    {"--circuit-pack", "", true, RunMode::Game,
     "one bundle of this board's wrestlers, the queued bouts and\nthe acks into every link's "
     "outbound"},
    {"--circuit-toss", "", true, RunMode::Game,
     "every circuit file of the mailer's secure inbound applied\nonce and removed; one that may "
     "not be is set aside in\ncircuit/set-aside/ and logged"},
    {"--circuit-season", "", true, RunMode::Game,
     "on the circuit's coordinator: end the season, archive the\ncircuit standings and send the "
     "season file to every link"},
};

constexpr std::string_view kGameSynopsis =
    "  tanglemat --bouts | --replay N [--plain]\n"
    "  tanglemat --players | --delete-player OWNER [--force] | --reset [--yes] [--force]\n"
    "  tanglemat --bulletins\n"
    "  tanglemat --circuit | --circuit-pack | --circuit-toss | --circuit-season\n";

constexpr std::pair<std::string_view, GameCommand> kCommands[] = {
    {"--players", GameCommand::Players},
    {"--delete-player", GameCommand::DeletePlayer},
    {"--reset", GameCommand::Reset},
    {"--bulletins", GameCommand::Bulletins},
    {"--bouts", GameCommand::Bouts},
    {"--replay", GameCommand::Replay},
    {"--circuit", GameCommand::Circuit},
    {"--circuit-pack", GameCommand::CircuitPack},
    {"--circuit-toss", GameCommand::CircuitToss},
    {"--circuit-season", GameCommand::CircuitSeason},
};

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
}

// Whether the folder has player.dat. Something else under its name (a FIFO, a device, a
// directory) or a file that cannot be opened is the fault it is (FileFault), not a missing file.
bool PlayerFileFound() {
  try {
    if (ReadFileStart(kPlayerFileName, 0)) return true;
  } catch (FileFault& fault) {
    fault.location = kLocationPlayerFile;
    throw;
  }
  if (errno == ENOENT) return false;
  ThrowFileFault(errno, kPlayerFileName, kLocationPlayerFile);
}

// The folder's player.dat, or a word on err and false.
bool PlayerFileHere(std::ostream& err) {
  if (PlayerFileFound()) return true;
  err << "tanglemat: " << kPlayerFileName << ": not in " << CurrentFolder()
      << "; run the command in the game folder\n";
  return false;
}

// A sysop's command as root must not leave the game's files root's, nor write where the door's
// user may not: the door's own check at start.
bool MayWriteHere(std::ostream& err) {
  const std::optional<GameFolderProblem> problem =
      GameFolderProblemHere({kPlayerFileName, kScoresFileName});
  if (!problem) return true;
  err << "tanglemat: " << problem->message << "\n";
  return false;
}

// Deleting and resetting renumber the records, which a node in a session holds by number.
bool NoNodeInASession(const GameCommandLine& line, std::ostream& err) {
  if (line.force) return true;
  const int live = LiveNodeCount();
  if (live == 0) return true;
  err << "tanglemat: " << live << (live == 1 ? " node is" : " nodes are")
      << " in a session, and this renumbers the wrestlers; try again when "
      << (live == 1 ? "it has" : "they have") << " ended, or give --force\n";
  return false;
}

// A CP437 field as UTF-8, blank-padded to width characters (not bytes) on the sysop's terminal.
std::string Column(std::string_view cp437, size_t width) {
  std::string text = Cp437ToUtf8(TrimRight(cp437));
  const size_t characters = static_cast<size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

void ListPlayers(std::ostream& out) {
  const int32_t count = RecordCount();
  out << "Record  " << std::left << std::setw(30) << "Owner"
      << "  " << std::setw(30) << "Wrestler" << std::right << "  Wins  Losses  Score\n";
  // A block of records under the lock, printed after it: a slow terminal holds up no node.
  ForEachRecord(count, kRecordsPerRead, [&out](int32_t n, const WrestlerRecord& r) {
    out << std::setw(6) << n << "  " << Column(r.OwnerName, 30) << "  "
        << Column(r.WrestlerName, 30) << "  " << std::setw(4) << Trim(r.Wins) << "  "
        << std::setw(6) << Trim(r.Losses) << "  " << std::setw(5) << Trim(r.Score) << '\n';
  });
  out << count << (count == 1 ? " wrestler\n" : " wrestlers\n");
}

int DeletePlayer(const GameCommandLine& line, std::ostream& out, std::ostream& err) {
  if (!NoNodeInASession(line, err) || !PlayerFileHere(err) || !MayWriteHere(err)) return 1;
  // Stored as the game stores a caller's name: its first 30 characters.
  const std::string wanted = TrimRight(FixedField(Trim(line.owner), 30));
  const std::optional<int32_t> removed = RemoveOwnerRecord([&wanted](std::string_view owner) {
    return owner == wanted || Cp437ToUtf8(owner) == wanted;
  });
  if (!removed) {
    err << "tanglemat: " << kPlayerFileName << ": no wrestler is owned by \"" << wanted << "\"\n";
    return 1;
  }
  out << "Removed record " << *removed << ", the wrestler owned by " << wanted
      << "; the records after it moved down one.\n";
  return 0;
}

int Reset(const GameCommandLine& line, std::istream& in, std::ostream& out, std::ostream& err) {
  if (!NoNodeInASession(line, err) || !MayWriteHere(err)) return 1;
  PlayerFileFound();  // a new season makes a missing file, never replaces a FIFO or a folder
  if (!line.yes) {
    const int32_t count = RecordCount();
    err << "Start a new season in " << CurrentFolder() << "? " << kPlayerFileName
        << " is seeded again (its " << count << (count == 1 ? " wrestler goes" : " wrestlers go")
        << ") and " << kScoresFileName << " is removed. [y/N] " << std::flush;
    std::string answer;
    std::getline(in, answer);
    const std::string word = UpperCase(Trim(answer));
    if (word != "Y" && word != "YES") {
      out << "Nothing was changed.\n";
      return 1;
    }
  }
  ReseedPlayerFile();
  if (unlink(ResolvePath(kScoresFileName).c_str()) != 0 && errno != ENOENT) {
    ThrowFileFault(errno, std::string("remove ") + kScoresFileName, kLocationScoresFile);
  }
  out << "A new season: " << kPlayerFileName << " holds the two house wrestlers again, and "
      << kScoresFileName << " is gone.\n";
  return 0;
}

// Written whether or not bulletins = off stops the door writing them after each match, so a
// sysop may write them at times of his own instead.
int WriteBulletinsNow(std::ostream& out, std::ostream& err) {
  GameSettings settings;
  if (const std::optional<std::string> text =
          ReadFileStart(ResolvePath(kGameSettingsName), 1 << 20)) {
    GameSettingsRead read = ParseGameSettings(*text);
    if (!read.error.empty()) {
      err << "tanglemat: " << kGameSettingsName << " " << read.error << '\n';
      return 1;
    }
    settings = std::move(read.settings);
  }
  if (!PlayerFileHere(err)) return 1;
  WriteBulletins(settings.bulletins.folder, {settings.bbsName.value_or(""), LatestBouts()});
  out << "The bulletins are written in " << settings.bulletins.folder << "/.\n";
  return 0;
}

int RunCircuitWriter(GameCommand command, std::ostream& out, std::ostream& err) {
  if (command == GameCommand::CircuitPack) return CircuitPackCommand(out, err);
  if (command == GameCommand::CircuitToss) return CircuitTossCommand(out, err);
  return CircuitSeasonCommand(out, err);
}

}  // namespace

int LiveNodeCount() {
  // Whether a door takes the connection is all that counts here, not what it would answer; a
  // socket nobody listens on any more is removed on the way.
  return CountInSession(LiveNodes(NodesFolder(), 0));
}

GameOptions GameCommandOptions() {
  return {kGameRows, kGameSynopsis};
}

GameCommandLine ReadGameCommand(const CommandLine& line) {
  GameCommandLine game;
  if (line.mode == RunMode::Game) {
    for (const auto& [name, command] : kCommands) {
      if (name == line.command) game.command = command;
    }
  }
  game.owner = OptionValue(line, "--delete-player");
  game.replayBout = OptionValue(line, "--replay");
  game.plain = HasOption(line, "--plain");
  game.yes = HasOption(line, "--yes");
  game.force = HasOption(line, "--force");
  return game;
}

CommandLine ParseGameCommandLine(const std::vector<std::string>& args) {
  return ParseCommandLine(args, GameCommandOptions());
}

std::optional<int> RunSysopCommand(const CommandLine& args, std::istream& in, std::ostream& out,
                                   std::ostream& err) {
  if (const std::optional<int> code =
          RunKitCommand(args, out, err, kPlayerFileName, GameCommandOptions())) {
    return code;
  }
  const GameCommandLine line = ReadGameCommand(args);
  if (line.command == GameCommand::Bouts) return ListBouts(out, err);
  if (line.command == GameCommand::Replay) {
    return ReplayBoutCommand(line.replayBout, line.plain, out, err);
  }
  if (line.command == GameCommand::None) return std::nullopt;
  return RunLoggingFileFaults(err, [&] {
    // The commands lock player.dat as the nodes do: on a share whose locks stay here, as much
    // in vain.
    CheckGameFolderLocks(FolderMount("."), UnsharedLocksAllowed());
    switch (line.command) {
      case GameCommand::Players:
        return PlayerFileHere(err) ? (ListPlayers(out), 0) : 1;
      case GameCommand::DeletePlayer:
        return DeletePlayer(line, out, err);
      case GameCommand::Bulletins:
        return WriteBulletinsNow(out, err);
      case GameCommand::Circuit:
        return CircuitStatusCommand(out, err);
      case GameCommand::Reset:
        return Reset(line, in, out, err);
      case GameCommand::CircuitPack:
      case GameCommand::CircuitToss:
      case GameCommand::CircuitSeason:
        // Run by the mailer's hook too, which may be root's: the door's own check at start.
        return MayWriteHere(err) ? RunCircuitWriter(line.command, out, err) : 1;
      case GameCommand::None:
      case GameCommand::Bouts:
      case GameCommand::Replay:
        break;  // run above
    }
    return 1;
  });
}
