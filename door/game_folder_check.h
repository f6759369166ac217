#pragma once
// The start-up check of the game folder: before the first screen, the folder and every file the
// door writes in it (the game's files, tanglemat.log, LINTEL.ERR, the nodes' folder) can be
// written by the user the door runs as. One file made by root (a first `tanglemat LOCAL` run as
// root) would otherwise fail every later caller in the middle of his session. Root in a folder
// that belongs to another user is refused too, unless the sysop insists (TANGLEMAT_AS_ROOT=yes).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the system says of one path the door writes. For a path not there yet, the facts are its
// folder's, where the door will make it; toMake names it then.
struct WritePathFacts {
  std::string path;  // absolute, as the sysop is told it
  bool isFolder = false;
  bool exists = false;
  uint32_t ownerUid = 0;
  std::string ownerName;  // the owner's login name, or the number without one
  int accessError = 0;    // errno of the write-access check for the door's user; 0: writable
  std::string toMake;     // the missing path this folder must take, or empty
};

// The user the door runs as (its effective uid).
struct DoorUser {
  uint32_t uid = 0;
  std::string name;           // login name, or the number without one
  bool rootInsisted = false;  // TANGLEMAT_AS_ROOT=yes
};

struct GameFolderProblem {
  int16_t errorNumber = 0;
  std::string message;  // names the path, its owner and the mend
  bool asRoot = false;  // root refused: the end writes nothing in the folder either
};

// The verdict from the facts alone, the paths in order (a missing file's entry is its folder's,
// see WritePathFacts). The game folder itself need not be writable when every file is there:
// the files are then rewritten in place. The message names the first fault and, when there are
// more, the one command that mends them all.
std::optional<GameFolderProblem> FindGameFolderProblem(const DoorUser& user,
                                                       const WritePathFacts& folder,
                                                       const std::vector<WritePathFacts>& paths);

// The verdict on the working directory as the game folder, from its facts, those of gameFiles,
// the door's logs and the nodes' folder. The sysop's commands that write ask it too.
std::optional<GameFolderProblem> GameFolderProblemHere(const std::vector<std::string>& gameFiles);

// GameFolderProblemHere for doorSession.board.gameFiles; a problem ends the door through
// ReportError. Root refused
// leaves no LINTEL.ERR line and no session line there: those would be root's files too.
void CheckGameFolder();
