#include "game/sysop_commands.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/player_file.h"
#include "game/scoreboards.h"
#include "platform/files.h"
#include "platform/number_text.h"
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
int NodeSocket(const std::string& path, bool live) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  if (live) {
    EXPECT_EQ(listen(fd, 1), 0);
    return fd;
  }
  close(fd);
  return -1;
}

class SysopCommandsTest : public DoorTest {
 protected:
  SysopCommandsTest() {
    unsetenv("TANGLEMAT_NODES");
    mkdir("nodes", 0755);
  }
  ~SysopCommandsTest() override {
    for (int fd : nodes_) close(fd);
    unsetenv("TANGLEMAT_NODES");
  }
  // The exit code; out_ and err_ get what it wrote.
  int Run(const std::vector<std::string>& args, const std::string& answer = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(answer);
    const std::optional<int> code = RunSysopCommand(ParseCommandLine(args), in, out_, err_);
    EXPECT_TRUE(code.has_value());
    return code.value_or(-1);
  }
  void NodeInASession(const std::string& name = "nodes/1.sock") {
    nodes_.push_back(NodeSocket(name, true));
  }
  // Another node holding player.dat's lock: an open file description of its own conflicts with
  // this process's fcntl locks as another process's would. Given back at releaseAt, if given.
  void HoldLock(short type, int64_t releaseAt = -1) {
    holder_ = open(kPlayerFileName, O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder_, F_OFD_SETLK, &lock), 0);
    clock.inputReady = [this, releaseAt] {
      if (holder_ >= 0 && releaseAt >= 0 && clock.LocalMillis() >= releaseAt) {
        close(holder_);
        holder_ = -1;
      }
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
  std::vector<int> nodes_;
  int holder_ = -1;
};

TEST_F(SysopCommandsTest, HelpVersionAndUsageErrorsWriteNoErrorLog) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(out_.str(), UsageText());
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), VersionText() + "\n");
  EXPECT_EQ(Run({"--bogus", "node1.cfg"}), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str().rfind("tanglemat: unknown option --bogus\n\nUsage:\n", 0), 0u) << err_.str();
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
  std::istringstream none;
  EXPECT_EQ(RunSysopCommand(ParseCommandLine({"node1.cfg"}), none, out_, err_), std::nullopt);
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
  NodeSocket("nodes/3.sock", false);  // left behind: no session
  ASSERT_EQ(LiveNodeCount(), 0);
  NodeInASession("nodes/1.sock");
  NodeInASession("nodes/2.sock");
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
  mkdir("elsewhere", 0755);
  setenv("TANGLEMAT_NODES", "elsewhere", 1);
  EXPECT_EQ(LiveNodeCount(), 0);
  EXPECT_EQ(Run({"--reset", "--yes"}), 0);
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
  ASSERT_EQ(chown("nodes", kNobody, kNobody), 0);
  unsetenv("TANGLEMAT_AS_ROOT");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--reset", "--yes"}, {"--delete-player", "JOHN DOE"}}) {
    EXPECT_EQ(Run(args), 1) << args[0];
    EXPECT_NE(
        err_.str().find("the door runs as root, and the game folder " + tempDir + " belongs to "),
        std::string::npos)
        << err_.str();
    EXPECT_EQ(RecordCount(), 3) << args[0] << ": nothing changed";
  }
  EXPECT_EQ(Run({"--players"}), 0) << "listing writes nothing";

  setenv("TANGLEMAT_AS_ROOT", "yes", 1);
  EXPECT_EQ(Run({"--delete-player", "JOHN DOE"}), 0) << err_.str();
  unsetenv("TANGLEMAT_AS_ROOT");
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
    close(holder_);
    holder_ = -1;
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
