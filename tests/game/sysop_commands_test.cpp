#include "game/sysop_commands.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/node_sockets.h"
#include "game/bulletins.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/unix_socket.h"
#include "tests/support/door_fixture.h"

namespace {

WrestlerRecord Wrestler(const std::string& owner, const std::string& name, const char* wins = "0",
                        const char* losses = "0", const char* score = "0") {
  WrestlerRecord r;
  r.OwnerName = owner;
  r.WrestlerName = name;
  r.Wins = wins;
  r.Losses = losses;
  r.Score = score;
  r.Alignment = 1;
  r.IllegalObject = 1;
  r.MoveScript = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.ObjectTime = r.RestTime = 40;
  return r;
}

// A node's socket in nodes/: one listening, as a node in a session has it, or one left behind by
// a door that died (bound, then closed without being removed).
OwnedFd NodeSocket(const std::string& path, bool live) {
  OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  if (live) {
    EXPECT_EQ(listen(fd.Get(), 1), 0);
    return fd;
  }
  return OwnedFd();
}

class SysopCommandsTest : public DoorTest {
 protected:
  SysopCommandsTest() { mkdir("nodes", 0700); }
  // The exit code; out_ and err_ get what it wrote.
  int Run(const std::vector<std::string>& args, const std::string& answer = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(answer);
    const std::optional<int> code = RunSysopCommand(ParseGameCommandLine(args), in, out_, err_);
    EXPECT_TRUE(code.has_value());
    return code.value_or(-1);
  }
  void NodeInASession(const std::string& name = NodeSocketPath("nodes", "1")) {
    nodes_.push_back(NodeSocket(name, true));
  }
  // Another node holding player.dat's lock: an open file description of its own conflicts with
  // this process's fcntl locks as another process's would. Given back at releaseAt, if given.
  void HoldLock(short type, int64_t releaseAt = -1) {
    holder_.Reset(open(kPlayerFileName, O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder_.Get(), F_OFD_SETLK, &lock), 0);
    clock.inputReady = [this, releaseAt] {
      if (holder_.Valid() && releaseAt >= 0 && clock.LocalMillis() >= releaseAt) holder_.Reset();
      return false;
    };
  }
  std::string Owners() {
    std::string owners;
    for (const WrestlerRecord& r : ReadRecords(1, RecordCount()))
      owners += TrimRight(r.OwnerName) + ";";
    return owners;
  }
  static std::string ErrorLog() { return ReadWholeFile("LINTEL.ERR").value_or(""); }

  std::ostringstream out_, err_;
  std::vector<OwnedFd> nodes_;
  OwnedFd holder_;
};

TEST_F(SysopCommandsTest, HelpVersionAndUsageErrorsWriteNoErrorLog) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out_.str(), UsageText(GameCommandOptions()));
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), VersionText() + "\n");
  EXPECT_EQ(Run({"--bogus", "node1.cfg"}), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str().rfind("tanglemat: unknown option --bogus\n\nUsage:\n", 0), 0u) << err_.str();
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
  std::istringstream none;
  EXPECT_EQ(RunSysopCommand(ParseGameCommandLine({"node1.cfg"}), none, out_, err_), std::nullopt);
}

TEST_F(SysopCommandsTest, PlayersListsEveryWrestler) {
  EXPECT_EQ(Run({"--players"}), 1) << "no player.dat in this folder";
  EXPECT_NE(err_.str().find("player.dat: not in"), std::string::npos);

  SeedPlayerFile();
  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick", " 12", " 3", " 9"));
  const std::string cp437Name = std::string("Kn\x94") + "chel";  // CP437 letters
  AppendRecord(Wrestler("M\x81LLER", cp437Name, "0", " 1", "-1"));
  EXPECT_EQ(Run({"--players"}), 0) << err_.str();
  const std::string pad(20, ' ');
  EXPECT_EQ(out_.str(),
            "Record  Owner                           Wrestler                        Wins  Losses  "
            "Score\n"
            "     1  DUMMY1                          The Bullet" +
                pad +
                "     0       0      0\n"
                "     2  DUMMY2                          Universal Heart Throb         "
                "     0       0      0\n"
                "     3  JOHN DOE                        Rowdy Rick" +
                pad +
                "    12       3      9\n"
                "     4  M\u00fcLLER                          Kn\u00f6chel" +
                std::string(23, ' ') + "     0       1     -1\n4 wrestlers\n");
}

// --bulletins writes them where tanglemat.conf says, whether or not it turns off the writing
// after matches; a settings file it cannot read is named and nothing is written.
TEST_F(SysopCommandsTest, BulletinsAreWrittenByTheGameFolderSettings) {
  EXPECT_EQ(Run({"--bulletins"}), 1) << "no player.dat in this folder";
  EXPECT_NE(err_.str().find("player.dat: not in"), std::string::npos);

  SeedPlayerFile();
  ReplaceFileContents("tanglemat.conf", "bulletins = off\nbulletins-folder = boards/text\n");
  EXPECT_EQ(Run({"--bulletins"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "The bulletins are written in boards/text/.\n");
  for (const char* board : kBulletinBoards) {
    for (const char* extension : kBulletinExtensions) {
      EXPECT_TRUE(ReadWholeFile(std::string("boards/text/") + board + extension))
          << board << extension;
    }
  }
  EXPECT_FALSE(ReadWholeFile("bulletins/scores.txt"));

  ReplaceFileContents("tanglemat.conf", "bulletins = maybe\n");
  EXPECT_EQ(Run({"--bulletins"}), 1);
  EXPECT_EQ(err_.str(), "tanglemat: tanglemat.conf line 1: bulletins = maybe is not on or off\n");
}

TEST_F(SysopCommandsTest, DeletingMovesTheLaterRecordsDownOneAcrossBlocks) {
  SeedPlayerFile();
  for (int n = 3; n <= 2500; ++n) AppendRecord(Wrestler("Owner " + std::to_string(n), "W"));
  EXPECT_EQ(Run({"--delete-player", "Owner 700"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "Removed record 700, the wrestler owned by Owner 700; the records after it moved down "
            "one.\n");
  EXPECT_EQ(RecordCount(), 2499);
  EXPECT_EQ(TrimRight(ReadRecord(699).OwnerName), "Owner 699");
  EXPECT_EQ(TrimRight(ReadRecord(700).OwnerName), "Owner 701");
  EXPECT_EQ(TrimRight(ReadRecord(1000).OwnerName), "Owner 1001");
  EXPECT_EQ(TrimRight(ReadRecord(2499).OwnerName), "Owner 2500");

  EXPECT_EQ(Run({"--delete-player", "Owner 700"}), 1);
  EXPECT_EQ(err_.str(), "tanglemat: player.dat: no wrestler is owned by \"Owner 700\"\n");
  EXPECT_EQ(RecordCount(), 2499);
}

TEST_F(SysopCommandsTest, DeletingFindsTheOwnerAsTheGameStoresHim) {
  SeedPlayerFile();
  const std::string longName = "A Caller Whose Name Runs Past Thirty Letters";
  AppendRecord(Wrestler(longName.substr(0, 30), "Long"));
  AppendRecord(Wrestler("M\x81LLER", "CP437"));
  EXPECT_EQ(Run({"--delete-player", longName}), 0) << err_.str();
  EXPECT_EQ(Run({"--delete-player", "M\u00fcLLER"}), 0) << "typed in UTF-8: " << err_.str();
  EXPECT_EQ(Run({"--delete-player", "dummy1"}), 1) << "the letter case counts, as in the game";
  EXPECT_EQ(Owners(), "DUMMY1;DUMMY2;");
}

TEST_F(SysopCommandsTest, RenumberingRefusesWhileANodeIsInASessionUnlessForced) {
  SeedPlayerFile();
  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick"));
  NodeSocket(NodeSocketPath("nodes", "3"), false);  // left behind: no session
  ASSERT_EQ(LiveNodeCount(), 0);
  struct stat st {};
  EXPECT_NE(lstat(NodeSocketPath("nodes", "3").c_str(), &st), 0) << "and removed";
  NodeInASession(NodeSocketPath("nodes", "1"));
  NodeInASession(NodeSocketPath("nodes", "2"));
  EXPECT_EQ(LiveNodeCount(), 2);

  EXPECT_EQ(Run({"--delete-player", "JOHN DOE"}), 1);
  EXPECT_EQ(err_.str(),
            "tanglemat: 2 nodes are in a session, and this renumbers the wrestlers; try again when "
            "they have ended, or give --force\n");
  EXPECT_EQ(Run({"--reset", "--yes"}), 1);
  EXPECT_EQ(Run({"--players"}), 0) << "listing renumbers nothing";
  EXPECT_EQ(Owners(), "DUMMY1;DUMMY2;JOHN DOE;");

  EXPECT_EQ(Run({"--delete-player", "JOHN DOE", "--force"}), 0);
  EXPECT_EQ(Owners(), "DUMMY1;DUMMY2;");

  // The sockets' folder can be elsewhere: there, nobody plays.
  mkdir("elsewhere", 0700);
  doorSession.startUp.environment.nodesFolder = "elsewhere";
  EXPECT_EQ(LiveNodeCount(), 0);
  EXPECT_EQ(Run({"--reset", "--yes"}), 0);
}

// Something other than a file under player.dat's name is the file fault it is, as a drop file's
// would be: one message and error 75 at player.dat's location, never "not in this folder", and
// nothing is put in its place.
TEST_F(SysopCommandsTest, APlayerFileThatIsNoRegularFileIsAFaultNotAMissingFile) {
  const struct {
    const char* name;
    std::function<void()> make;
  } kinds[] = {
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kPlayerFileName, 0644), 0); }},
      {"a character device", [] { ASSERT_EQ(symlink("/dev/zero", kPlayerFileName), 0); }},
      {"a directory", [] { ASSERT_EQ(mkdir(kPlayerFileName, 0755), 0); }},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"--players"}, {"--delete-player", "JOHN DOE"}, {"--reset", "--yes"}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.make();
    for (const auto& command : commands) {
      SCOPED_TRACE(command[0]);
      std::filesystem::remove("LINTEL.ERR");
      EXPECT_EQ(Run(command), 1);
      EXPECT_EQ(err_.str(), std::string("tanglemat: player.dat: ") + kind.name +
                                ", where a regular file belongs\n");
      EXPECT_EQ(out_.str(), "");
      EXPECT_EQ(ErrorLog().rfind("Lintel: ERROR #  75  in Line 100 ", 0), 0u) << ErrorLog();
    }
    struct stat st {};
    ASSERT_EQ(lstat(kPlayerFileName, &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
    std::filesystem::remove(kPlayerFileName);
  }
}

// A folder others may reach could hold anyone's sockets: the commands that count or ask the
// nodes refuse it rather than trust or remove what is there.
TEST_F(SysopCommandsTest, TheCommandsRefuseANodesFolderOthersMayReach) {
  SeedPlayerFile();
  ASSERT_EQ(mkdir("open", 0700), 0);
  ASSERT_EQ(chmod("open", 0777), 0);
  ASSERT_EQ(symlink("nodes", "linked"), 0);
  for (const char* folder : {"open", "linked"}) {
    doorSession.startUp.environment.nodesFolder = folder;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--delete-player", "DUMMY1"}, {"--reset", "--yes"}, {"--nodes"}, {"--watch", "1"}}) {
      EXPECT_EQ(Run(args), 1) << folder << " " << args[0];
      EXPECT_NE(err_.str().find(std::string("tanglemat: ") + folder), std::string::npos)
          << folder << " " << args[0] << ": " << err_.str();
    }
  }
  EXPECT_EQ(RecordCount(), 2) << "nothing was changed";
}

// Only this user's own sockets that nobody listens on are cleaned away; a regular file or a
// symbolic link under a node's name, and another machine's socket, stay.
TEST_F(SysopCommandsTest, CountingTheNodesRemovesOnlyThisMachinesStaleSockets) {
  std::ofstream("nodes/5@" + ThisHostName() + ".sock") << "a file";
  ASSERT_EQ(symlink("/dev/null", ("nodes/9@" + ThisHostName() + ".sock").c_str()), 0);
  NodeSocket("nodes/4@another-machine.sock", false);  // a live door there refuses us too
  NodeSocket("nodes/6.sock", false);                  // an older door's name
  std::ofstream("nodes/7.sock") << "no door's";
  std::ofstream("nodes/8@another-machine.sock") << "nor this";
  EXPECT_EQ(LiveNodeCount(), 1) << "the other machine's node may be in a session";
  for (const std::string& name :
       {"5@" + ThisHostName(), "9@" + ThisHostName(), std::string("4@another-machine"),
        std::string("6"), std::string("7"), std::string("8@another-machine")}) {
    struct stat st {};
    EXPECT_EQ(lstat(("nodes/" + name + ".sock").c_str(), &st), 0) << name << " was removed";
  }
  EXPECT_EQ(Run({"--nodes"}), 0);
  EXPECT_EQ(out_.str(),
            "Node  Caller                     Left  In     Doing\n"
            "4     (on another-machine)\n"
            "6     (nobody answers at nodes/6.sock, an older tanglemat's name: gone, or on "
            "another machine)\n");
}

TEST_F(SysopCommandsTest, ResetAsksFirstThenSeedsAgainAndRemovesTheScores) {
  SeedPlayerFile();
  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick", " 5", " 1", " 4"));
  ReplaceFileContents(kScoresFileName, "scores\r\n");
  const std::string seeded = ReadWholeFile(kPlayerFileName).value().substr(0, 360);

  for (const char* answer : {"", "n\n", "no\n", "yes please\n"}) {
    EXPECT_EQ(Run({"--reset"}, answer), 1) << answer;
    EXPECT_EQ(out_.str(), "Nothing was changed.\n");
    EXPECT_EQ(RecordCount(), 3);
  }
  EXPECT_NE(err_.str().find("player.dat is seeded again (its 3 wrestlers go) and scores.fmt is "
                            "removed. [y/N] "),
            std::string::npos)
      << err_.str();

  EXPECT_EQ(Run({"--reset"}, "Y\n"), 0) << err_.str();
  EXPECT_EQ(ReadWholeFile(kPlayerFileName), seeded);
  EXPECT_FALSE(FileExists(kScoresFileName));

  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick"));
  EXPECT_EQ(Run({"--reset", "--yes"}), 0);
  EXPECT_EQ(err_.str(), "") << "no question";
  EXPECT_EQ(ReadWholeFile(kPlayerFileName), seeded);
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
}

// sudo tanglemat --reset would leave player.dat root's, and the door's user locked out of it.
TEST_F(SysopCommandsTest, RootIsRefusedTheWritingCommandsInAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another user";
  SeedPlayerFile();
  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick"));
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chown(tempDir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chown(kPlayerFileName, kNobody, kNobody), 0);
  doorSession.startUp.environment.asRoot.clear();
  // The circuit's toss may be run by the mailer's hook as root: refused before circuit.cfg is
  // even read.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--reset", "--yes"},
                                               {"--delete-player", "JOHN DOE"},
                                               {"--circuit-toss"},
                                               {"--circuit-pack"}}) {
    EXPECT_EQ(Run(args), 1) << args[0];
    EXPECT_NE(
        err_.str().find("the door runs as root, and the game folder " + tempDir + " belongs to "),
        std::string::npos)
        << err_.str();
    EXPECT_EQ(RecordCount(), 3) << args[0] << ": nothing changed";
  }
  EXPECT_EQ(Run({"--players"}), 0) << "listing writes nothing";

  doorSession.startUp.environment.asRoot = "yes";
  EXPECT_EQ(Run({"--delete-player", "JOHN DOE"}), 0) << err_.str();
  doorSession.startUp.environment.asRoot.clear();
}

// The commands take player.dat's locks as the nodes do: they wait for a node's, and give up
// after 30 s as the game does, with the fault on standard error and in LINTEL.ERR.
TEST_F(SysopCommandsTest, TheCommandsWaitForANodesLockAndGiveUpAfterThirtySeconds) {
  SeedPlayerFile();
  AppendRecord(Wrestler("JOHN DOE", "Rowdy Rick"));
  const std::string before = ReadWholeFile(kPlayerFileName).value();
  const std::vector<std::string> commands[] = {
      {"--players"}, {"--delete-player", "JOHN DOE"}, {"--reset", "--yes"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    HoldLock(args[0] == "--players" ? F_WRLCK : F_RDLCK);
    const int64_t start = clock.LocalMillis();
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(clock.LocalMillis() - start, 30000);
    EXPECT_EQ(err_.str(), "tanglemat: lock player.dat: the lock was not had in 30 s\n");
    EXPECT_EQ(ReadWholeFile(kPlayerFileName), before);
    holder_.Reset();
  }
  EXPECT_EQ(ErrorLog(),
            "Lintel: ERROR #  24  in Line 100  ON 12-22-2026 AT 10:00:30\r\n"
            "Lintel: ERROR #  24  in Line 100  ON 12-22-2026 AT 10:01:00\r\n"
            "Lintel: ERROR #  24  in Line 100  ON 12-22-2026 AT 10:01:30\r\n");

  // A lock given back within the limit: the command goes on.
  HoldLock(F_RDLCK, clock.LocalMillis() + 5000);
  EXPECT_EQ(Run({"--delete-player", "JOHN DOE"}), 0) << err_.str();
  EXPECT_EQ(RecordCount(), 2);
}

}  // namespace
