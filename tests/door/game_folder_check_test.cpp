/*
 * Checks the test the door makes before play: whether its user may write the game folder and the
 * files in it. FindGameFolderProblem decides from facts handed to it, so a table of invented users
 * and owners covers its choices without touching the disk, down to the full wording.
 * CheckGameFolder is then run on real files with real permissions, where a problem must end the
 * door with the error exit code and leave its number and location in doorSession. Those tests
 * depend on whether they run as root, since root may write nearly everything and can hand files to
 * others.
 */
#include "door/game_folder_check.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "door/door_exit.h"
#include "door/run_door.h"
#include "door/session.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "tests/support/door_fixture.h"

namespace {

// The facts carry the owners' names with them, so these users need not exist on the machine. Only
// 0 has a fixed meaning: it is root.
constexpr uint32_t kRoot = 0;
constexpr uint32_t kDoorUid = 998;
constexpr uint32_t kOther = 1000;

// An accessError of 0 means the user may write; otherwise it is the errno of the refusal, which
// the message puts into words.
WritePathFacts Folder(uint32_t owner, int accessError = 0) {
  return {.path = "/srv/tm",
          .isFolder = true,
          .exists = true,
          .ownerUid = owner,
          .ownerName = owner == kRoot      ? "root"
                       : owner == kDoorUid ? "tanglemat"
                                           : "sam",
          .accessError = accessError,
          .toMake = ""};
}

// Takes owner and access from Folder and leaves toMake empty, which marks the path as already
// there.
WritePathFacts File(const std::string& name, uint32_t owner, int accessError = 0) {
  WritePathFacts facts = Folder(owner, accessError);
  facts.path = "/srv/tm/" + name;
  facts.isFolder = false;
  return facts;
}

// A file not there yet: the facts of the folder that is to hold it.
WritePathFacts ToMake(const std::string& name, const WritePathFacts& folder) {
  // path stays that of the folder, because making a file needs write access to the folder; toMake
  // only names the file for the message.
  WritePathFacts facts = folder;
  facts.toMake = "/srv/tm/" + name;
  return facts;
}

// A user id may have no entry in the user database, and getpwuid then returns null; the number
// stands in for the name.
std::string UserNameOf(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

const DoorUser kDoorUser{.uid = kDoorUid, .name = "tanglemat"};
const DoorUser kRootUser{.uid = kRoot, .name = "root"};
const DoorUser kInsistingRoot{.uid = kRoot, .name = "root", .rootInsisted = true};

// One row of the table. The message is compared only when errorNumber is not 0.
struct Case {
  const char* what;
  DoorUser user;
  WritePathFacts folder;
  std::vector<WritePathFacts> paths;
  int16_t errorNumber;  // 0: no problem
  std::string message;
};

// The first path that fails decides the message, so the order of the paths matters. A path of
// another owner calls for chown, the user's own for chmod u+w, and a read-only file system for
// neither. Root is judged by ownership instead of access: it could write another's folder, but
// would leave files there that the owner cannot write.
TEST(GameFolderCheckTest, FindsTheFirstFaultAndNamesItsMend) {
  // A closed folder is no fault while every file exists, because only a file still to be made
  // needs it. In the case with three paths, two fail on the same folder and count once; that is
  // the fault reported, and nodes is the "1 more path".
  const std::vector<Case> cases = {
      {"all the door user's",
       kDoorUser,
       Folder(kDoorUid),
       {File("player.dat", kDoorUid), ToMake("scores.fmt", Folder(kDoorUid)),
        File("nodes", kDoorUid)},
       0,
       ""},
      {"another's file, group-writable",
       kDoorUser,
       Folder(kDoorUid),
       {File("player.dat", kOther)},
       0,
       ""},
      {"a closed folder that holds every file already",
       kDoorUser,
       Folder(kRoot, EACCES),
       {File("player.dat", kDoorUid), File("LINTEL.ERR", kDoorUid), File("nodes", kDoorUid)},
       0,
       ""},
      {"root's player.dat",
       kDoorUser,
       Folder(kDoorUid),
       {ToMake("scores.fmt", Folder(kDoorUid)), File("player.dat", kRoot, EACCES)},
       kPermissionDenied,
       "/srv/tm/player.dat belongs to root, and tanglemat, the user the door runs as, may not "
       "write it (Permission denied); mend it with: chown tanglemat: /srv/tm/player.dat"},
      {"a closed folder and a file to make there, the rest counted once each",
       kDoorUser,
       Folder(kRoot, EACCES),
       {ToMake("player.dat", Folder(kRoot, EACCES)), ToMake("LINTEL.ERR", Folder(kRoot, EACCES)),
        File("nodes", kRoot, EACCES)},
       kPermissionDenied,
       "the game folder /srv/tm belongs to root, and tanglemat, the user the door runs as, may "
       "not write it to make /srv/tm/player.dat there (Permission denied); mend it with: chown "
       "tanglemat: /srv/tm (1 more path cannot be written either: chown -R tanglemat: /srv/tm "
       "mends the whole folder)"},
      {"the user's own read-only file",
       kDoorUser,
       Folder(kDoorUid),
       {File("tanglemat.log", kDoorUid, EACCES)},
       kPermissionDenied,
       "/srv/tm/tanglemat.log belongs to tanglemat, and tanglemat, the user the door runs as, may "
       "not write it (Permission denied); mend it with: chmod u+w /srv/tm/tanglemat.log"},
      {"the user's own closed nodes folder",
       kDoorUser,
       Folder(kDoorUid),
       {File("nodes", kDoorUid, EACCES)},
       kPermissionDenied,
       "/srv/tm/nodes belongs to tanglemat, and tanglemat, the user the door runs as, may not "
       "write it (Permission denied); mend it with: chmod u+w /srv/tm/nodes"},
      {"a read-only file system",
       kDoorUser,
       Folder(kDoorUid, EROFS),
       {ToMake("tanglemat.log", Folder(kDoorUid, EROFS))},
       kPermissionDenied,
       "the game folder /srv/tm belongs to tanglemat, and tanglemat, the user the door runs as, "
       "may not write it to make /srv/tm/tanglemat.log there (Read-only file system): the game "
       "folder must be on a file system the door may write"},
      {"root in root's folder", kRootUser, Folder(kRoot), {File("player.dat", kRoot)}, 0, ""},
      {"root in another's folder",
       kRootUser,
       Folder(kDoorUid),
       {ToMake("player.dat", Folder(kDoorUid))},
       kPermissionDenied,
       "the door runs as root, and the game folder /srv/tm belongs to tanglemat: what root writes "
       "there would be root's, and tanglemat could no longer write it. Run the door as that user "
       "(runuser -u tanglemat -- tanglemat ...), or set TANGLEMAT_AS_ROOT=yes to run it as root "
       "all the same"},
      {"root, and another's file in root's folder",
       kRootUser,
       Folder(kRoot),
       {File("player.dat", kRoot), File("scores.fmt", kOther)},
       kPermissionDenied,
       "the door runs as root, and /srv/tm/scores.fmt belongs to sam: what root writes there "
       "would be root's, and sam could no longer write it. Run the door as that user (runuser -u "
       "sam -- tanglemat ...), or set TANGLEMAT_AS_ROOT=yes to run it as root all the same"},
      {"root who insists", kInsistingRoot, Folder(kDoorUid), {File("player.dat", kDoorUid)}, 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<GameFolderProblem> problem =
        FindGameFolderProblem(c.user, c.folder, c.paths);
    if (c.errorNumber == 0) {
      // The text after << is evaluated only when the check fails, and then there is a problem to
      // read the message from.
      EXPECT_FALSE(problem) << c.what << ": " << problem->message;
      continue;
    }
    // An ASSERT, because the lines below read through the optional.
    ASSERT_TRUE(problem) << c.what;
    EXPECT_EQ(problem->errorNumber, c.errorNumber) << c.what;
    EXPECT_EQ(problem->message, c.message) << c.what;
  }
}

class CheckGameFolderTest : public DoorTest {};

// Serves as user id and as group id.
constexpr uid_t kNobody = 65534;

// The real facts: a player.dat its user may not write ends the door through the error path. Root
// writes through permissions, so as root the door runs as nobody, in a child, and the file is
// root's (a first run as root); otherwise it is the user's own, read-only.
TEST_F(CheckGameFolderTest, AFileTheUserMayNotWriteEndsTheDoor) {
  const bool asRoot = geteuid() == 0;
  // The name is listed in lower case while the file on disk is in upper case, so the check has to
  // match it whatever its case and report the name found on disk.
  doorSession.board.gameFiles = {"player.dat"};
  std::ofstream("PLAYER.DAT") << "x";
  if (asRoot) {
    // Only the folder changes hands. The child, as nobody, can then create LINTEL.ERR and
    // stderr.txt in it, while PLAYER.DAT, made just before, stays root's.
    ASSERT_EQ(chown(tempDir.c_str(), kNobody, kNobody), 0);
  } else {
    ASSERT_EQ(chmod("PLAYER.DAT", 0444), 0);
  }
  // A process that gives up root cannot take it back, so the door runs in a child and the test
  // keeps its own rights.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once setuid has given up root, setgid would be refused. The exit codes
    // 96 to 98 tell which step failed.
    if (asRoot && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(97);
    // Opened after the change of user, so the file belongs to the user the door runs as.
    if (freopen("stderr.txt", "w", stderr) == nullptr) _exit(98);
    const int code = RunDoor([] { CheckGameFolder(); });
    // The child works on its own copy of doorSession, which the parent never sees, so the result
    // has to travel in the exit code.
    const bool named = doorSession.error.location == kLocationGameFolder &&
                       doorSession.error.number == kPermissionDenied;
    std::fflush(stderr);  // a file's stream is buffered, and _exit flushes nothing
    // _exit ends the child at once; a plain return would go on running the tests a second time.
    _exit(named ? code : 96);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kErrorExitCode);
  const std::string log = ReadWholeFile("LINTEL.ERR").value_or("");
  // 70 is kPermissionDenied and 17 is kLocationGameFolder, as they appear in the log.
  EXPECT_NE(log.find("ERROR #  70  in Line 17 "), std::string::npos) << log;
  const std::string said = ReadWholeFile("stderr.txt").value_or("");
  const std::string file = tempDir + "/PLAYER.DAT";
  const std::string owner = asRoot ? "root" : UserNameOf(geteuid());
  EXPECT_NE(said.find(file + " belongs to " + owner + ", and "), std::string::npos) << said;
  // Root's file needs a new owner, while the user's own file only needs its write bit back.
  EXPECT_NE(said.find(asRoot ? "mend it with: chown " : "mend it with: chmod u+w " + file),
            std::string::npos)
      << said;
}

TEST_F(CheckGameFolderTest, RootInAnothersFolderIsRefusedUnlessTheSysopInsists) {
  // Only root may give a folder away, and only root is subject to this refusal.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another user";
  ASSERT_EQ(chown(tempDir.c_str(), kNobody, kNobody), 0);
  // Emptied first, so that a setting from the surrounding environment cannot let root through.
  doorSession.startUp.environment.asRoot.clear();
  EXPECT_EQ(ExpectExit([] { CheckGameFolder(); }), kErrorExitCode);
  EXPECT_EQ(doorSession.error.location, kLocationGameFolder);
  // A log made by root would itself be a file that the folder's owner cannot write.
  EXPECT_FALSE(FileExists("LINTEL.ERR")) << "root wrote nothing in the folder";

  // The refusal above left its location here, and the last check expects 0.
  doorSession.error = {};
  doorSession.startUp.environment.asRoot = "yes";
  // Called without ExpectExit, because this time it has to return.
  CheckGameFolder();
  // Cleared again, so the permission does not stay in the shared session.
  doorSession.startUp.environment.asRoot.clear();
  EXPECT_EQ(doorSession.error.location, 0);
}

}  // namespace
