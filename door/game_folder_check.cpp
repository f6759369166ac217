/*
 * Collects owner and write-access facts about the paths the door writes, then judges them in a
 * separate step. GameFolderProblemHere builds the list of paths and passes the facts to
 * FindGameFolderProblem, which makes no file checks of its own. CheckGameFolder turns a problem
 * into the error stop.
 */
#include "door/game_folder_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "door/node_sockets.h"
#include "door/report_error.h"
#include "door/session.h"
#include "door/session_log.h"
#include "platform/error_codes.h"
#include "platform/files.h"

namespace {

constexpr uint32_t kRootUid = 0;

std::string Described(const WritePathFacts& path, bool isGameFolder) {
  return (isGameFolder ? "the game folder " : "") + path.path;
}

// The closing true sets asRoot, which CheckGameFolder reads to keep the door's end from writing in
// the folder.
GameFolderProblem RootProblem(const DoorUser& user, const WritePathFacts& owned,
                              bool isGameFolder) {
  return {kPermissionDenied,
          "the door runs as root, and " + Described(owned, isGameFolder) + " belongs to " +
              owned.ownerName + ": what root writes there would be root's, and " + owned.ownerName +
              " could no longer write it. Run the door as that user (runuser -u " +
              owned.ownerName + " -- tanglemat ...), or set TANGLEMAT_AS_ROOT=yes to run it as " +
              user.name + " all the same",
          true};
}

GameFolderProblem WriteProblem(const DoorUser& user, const WritePathFacts& path,
                               bool isGameFolder) {
  std::string message = Described(path, isGameFolder) + " belongs to " + path.ownerName + ", and " +
                        user.name + ", the user the door runs as, may not write it" +
                        (path.toMake.empty() ? "" : " to make " + path.toMake + " there") + " (" +
                        std::strerror(path.accessError) + ")";
  // A read-only file system is tested first because neither chmod nor chown would help there.
  // After that the owner can mend the mode himself, while anyone else needs the ownership changed.
  if (path.accessError == EROFS) {
    message += ": the game folder must be on a file system the door may write";
  } else if (path.ownerUid == user.uid) {
    // A folder needs x as well as w, since creating a file in it also takes search permission.
    message += "; mend it with: chmod u+w" + std::string(path.isFolder ? "x " : " ") + path.path;
  } else {
    message += "; mend it with: chown " + user.name + ": " + path.path;
  }
  return {ErrorNumberFromErrno(path.accessError), message, false};
}

}  // namespace

std::optional<GameFolderProblem> FindGameFolderProblem(const DoorUser& user,
                                                       const WritePathFacts& folder,
                                                       const std::vector<WritePathFacts>& paths) {
  // Ownership is judged before access because root's access check usually passes even on files of
  // other users.
  if (user.uid == kRootUid && !user.rootInsisted) {
    if (folder.ownerUid != kRootUid) return RootProblem(user, folder, true);
    for (const WritePathFacts& path : paths) {
      if (path.exists && path.ownerUid != kRootUid) {
        return RootProblem(user, path, path.path == folder.path);
      }
    }
  }
  std::optional<GameFolderProblem> first;
  // A set, because several missing files all carry their folder's path. Three missing files in an
  // unwritable folder plus one unwritable log make two distinct paths, so the message says "1 more
  // path".
  std::set<std::string> more;
  for (const WritePathFacts& path : paths) {
    if (!path.exists || path.accessError == 0) continue;
    if (!first) first = WriteProblem(user, path, path.path == folder.path);
    more.insert(path.path);
  }
  if (first && more.size() > 1) {
    const size_t n = more.size() - 1;
    first->message += " (" + std::to_string(n) + (n == 1 ? " more path" : " more paths") +
                      " cannot be written either: chown -R " + user.name + ": " + folder.path +
                      " mends the whole folder)";
  }
  return first;
}

namespace {

// The name is copied at once because getpwuid may reuse its storage on the next call.
std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
}

WritePathFacts FactsOf(const std::string& path, bool isFolder) {
  WritePathFacts facts;
  facts.path = path;
  facts.isFolder = isFolder;
  struct stat st {};
  // Any stat failure, not just a missing file, leaves exists false and the owner fields at their
  // defaults, so exists must be tested before they are used.
  if (stat(path.c_str(), &st) != 0) return facts;
  facts.exists = true;
  facts.ownerUid = st.st_uid;
  facts.ownerName = UserName(st.st_uid);
  // The effective user's rights, as the door's writes will meet them; a folder is also entered.
  const int mode = isFolder ? W_OK | X_OK : W_OK;
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) != 0) facts.accessError = errno;
  return facts;
}

std::string WorkingFolder() {
  std::string folder(4096, '\0');
  // A working directory too long for the buffer makes getcwd fail, and "." then stands in for it.
  if (getcwd(folder.data(), folder.size()) == nullptr) return ".";
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : folder + "/" + name;
}

// Expects a path with a slash, which InFolder provides: "/door/nodes" gives "/door", and "/nodes"
// gives "/" rather than an empty string.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A path's own facts, or, while it is missing, those of the folder that is to hold it.
WritePathFacts WriteFactsOf(const std::string& path, bool isFolder) {
  // Only the immediate parent is tried, and it is checked as a folder whatever isFolder says.
  WritePathFacts facts = FactsOf(path, isFolder);
  if (facts.exists) return facts;
  WritePathFacts parent = FactsOf(ParentOf(path), true);
  if (!parent.exists) return facts;  // the opening reports a folder that is not there
  parent.toMake = path;
  return parent;
}

}  // namespace

// The order of the list decides which fault the message names first: game files, then the two
// logs, then the nodes' folder.
std::optional<GameFolderProblem> GameFolderProblemHere(const std::vector<std::string>& gameFiles) {
  const std::string here = WorkingFolder();
  const DoorUser user{.uid = geteuid(),
                      .name = UserName(geteuid()),
                      .rootInsisted = doorSession.startUp.environment.asRoot == "yes"};
  std::vector<std::string> names = gameFiles;
  names.emplace_back(kSessionLogName);
  names.emplace_back("LINTEL.ERR");
  std::vector<WritePathFacts> paths;
  paths.reserve(names.size() + 1);
  for (const std::string& name : names) {
    paths.push_back(WriteFactsOf(InFolder(here, ResolvePath(name)), false));
  }
  paths.push_back(WriteFactsOf(InFolder(here, NodesFolder()), true));
  return FindGameFolderProblem(user, FactsOf(here, true), paths);
}

void CheckGameFolder() {
  if (const auto problem = GameFolderProblemHere(doorSession.board.gameFiles)) {
    // Both marks must be set before ReportError, which ends the door. Counting the session line as
    // already written keeps the end from adding one.
    if (problem->asRoot) {
      doorSession.error.keepOutOfFolder = true;
      doorSession.sessionLog.written = true;
    }
    ReportError(kLocationGameFolder, problem->errorNumber, problem->message);
  }
}
