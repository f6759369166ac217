/*
 * Answers the command lines that need no session, with results on one stream, faults on another
 * and an exit code returned; an empty optional tells the caller to go on. Listing first checks
 * that the folder can be a game's, then asks the live nodes and lays out their replies in padded
 * columns. Watching is left to WatchNode, whose message and code are passed on.
 */
#include "door/node_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string_view>

#include "door/node_sockets.h"
#include "door/node_watcher.h"
#include "door/session.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace {

// A CP437 text padded (or not cut) to width characters, then made UTF-8.
std::string Column(const std::string& cp437, size_t width) {
  // Padding is counted before the conversion, while one byte is one column; in UTF-8 an accented
  // letter takes more than one byte and the columns would shift.
  std::string padded = cp437;
  if (padded.size() < width) padded.resize(width, ' ');
  return Cp437ToUtf8(padded);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string NodeListing(const std::vector<NodeInfo>& nodes) {
  if (nodes.empty()) return "No node is in a session.\n";
  bool charsets = false;
  // One node that reports a charset is enough to give the listing its extra column, so the heading
  // and the rows must test the same flag.
  for (const NodeInfo& n : nodes) charsets = charsets || !n.session.charset.empty();
  std::string out = Column("Node", 6) + Column("Caller", 26) + " Left  In     " +
                    (charsets ? Column("Chars", 7) : "") + "Doing\n";
  for (const NodeInfo& n : nodes) {
    std::string line = Column(n.label, 6);
    if (!n.answered) {
      line += "(" + n.refusal + ")";
    } else {
      char left[16];
      // Five places and two blanks line up with " Left  " in the heading. The longest int has 11
      // characters, so 11 + 2 and the closing zero fit in 16.
      std::snprintf(left, sizeof left, "%5d  ", n.session.minutesLeft);
      line += Column(n.session.name, 26) + left + Column(n.session.loginTime, 7) +
              (charsets ? Column(n.session.charset, 7) : "") + Cp437ToUtf8(n.session.activity);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

namespace {

constexpr int kUsageExitCode = 2;

}  // namespace

std::optional<int> RunKitCommand(const CommandLine& line, std::ostream& out, std::ostream& err,
                                 const std::string& gameFile, const GameOptions& game) {
  switch (line.mode) {
    case RunMode::Help:
      out << UsageText(game);
      return 0;
    case RunMode::Version:
      out << VersionText() << '\n';
      return 0;
    case RunMode::UsageError: {
      const std::string usage = UsageText(game);
      // Only the usage's first paragraph and its line end are shown. If it had no blank line, npos
      // + 1 would be 0 and the usage would be left out.
      err << "tanglemat: " << line.error << "\n\n" << usage.substr(0, usage.find("\n\n") + 1);
      err << "tanglemat --help tells more.\n";
      return kUsageExitCode;
    }
    case RunMode::Nodes:
      return ListNodes(out, err, gameFile);
    case RunMode::Watch:
      return WatchNodeCommand(line.watchNode, out, err);
    default:
      return std::nullopt;
  }
}

int ListNodes(std::ostream& out, std::ostream& err, const std::string& gameFile) {
  // "No node is in a session" must be true of the game, not of a folder with no game in it.
  const std::string& named = doorSession.startUp.environment.nodesFolder;
  // A folder named in the environment must itself exist; without one, either the nodes folder or
  // the game file is proof enough.
  if (!named.empty()) {
    if (!IsFolder(named)) {
      err << "tanglemat: TANGLEMAT_NODES=" << named << " is not a folder; no node can be told\n";
      return 1;
    }
  } else if (!IsFolder(NodesFolder()) && !FileExists(ResolvePath(gameFile))) {
    char here[4096];
    err << "tanglemat: " << (getcwd(here, sizeof here) != nullptr ? here : ".")
        << " is not a game folder (neither player.dat nor nodes/ is in it); run the command in "
           "the game folder, or name the nodes' folder with TANGLEMAT_NODES\n";
    return 1;
  }
  try {
    out << NodeListing(LiveNodes(NodesFolder()));
    return 0;
  } catch (const FileFault& fault) {
    err << "tanglemat: " << fault.what() << "\n";
    return 1;
  }
}

int WatchNodeCommand(const std::string& node, std::ostream& out, std::ostream& err) {
  const WatchOutcome outcome = WatchNode(NodesFolder(), node);
  if (!outcome.message.empty()) (outcome.exitCode == 0 ? out : err) << outcome.message << "\n";
  return outcome.exitCode;
}
