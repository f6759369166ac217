#include "door/node_sockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "door/node_monitor.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/unix_socket.h"
#include "tests/support/door_fixture.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A socket file nobody listens on: what a killed door leaves.
void LeaveStaleSocket(const std::string& path) {
  const OwnedFd listener(ListenUnixSocket(path));
  ASSERT_TRUE(listener.Valid());
}

// The door accepts at once: a connection to its name is this listener's.
bool Reaches(const std::string& label, int listener) {
  OwnedFd connected(ConnectNode("nodes", label));
  if (!connected.Valid()) return false;
  const OwnedFd accepted(AcceptUnixSocket(listener));
  connected.Reset();
  return accepted.Valid();
}

class NodeSocketsTest : public DoorTest {};

TEST_F(NodeSocketsTest, LabelsAreNodeNumbersWithAnOptionalSecondNumber) {
  EXPECT_EQ(NodeLabel(1, 1), "1");
  EXPECT_EQ(NodeLabel(1, 2), "1-2");
  EXPECT_EQ(NodeLabel(12, 10), "12-10");
  for (const char* good : {"1", "0", "255", "1-2", "12-10"}) EXPECT_TRUE(ValidNodeLabel(good));
  for (const char* bad :
       {"", "-", "1-", "-2", "1-1", "1-02", "a", "1.2", "../1", "1/2", "1-2-3", "123456"}) {
    EXPECT_FALSE(ValidNodeLabel(bad)) << bad;
  }
  EXPECT_EQ(NodeSocketPath("nodes", "1-2"), "nodes/1-2@" + ThisHostName() + ".sock");
  EXPECT_EQ(OldNodeSocketPath("nodes", "1-2"), "nodes/1-2.sock");
}

TEST_F(NodeSocketsTest, TheFolderIsTheEnvironmentsOrNodesBesideThePlayerFile) {
  EXPECT_EQ(NodesFolder(), "nodes");
  doorSession.startUp.environment.nodesFolder = "/srv/tanglemat/run";
  EXPECT_EQ(NodesFolder(), "/srv/tanglemat/run");
  doorSession.startUp.environment.nodesFolder = "";
  EXPECT_EQ(NodesFolder(), "nodes");
}

TEST_F(NodeSocketsTest, TheFirstDoorOnANodeTakesItsNumberInAPrivateFolder) {
  const ClaimedSocket claimed = ClaimNodeSocket("nodes", 3);
  OwnedFd claimedEnd(claimed.fd);
  ASSERT_GE(claimed.fd, 0);
  EXPECT_EQ(claimed.label, "3");
  EXPECT_EQ(claimed.path, NodeSocketPath("nodes", "3"));
  EXPECT_EQ(ModeOf("nodes"), 0700u);
  EXPECT_EQ(ModeOf(claimed.path), 0600u);
  EXPECT_TRUE(Reaches("3", claimed.fd));
  claimedEnd.Reset();

  // A folder others may reach is no place for a socket (another user could serve one under
  // the node's name); the door is told why, and plays on without one.
  ASSERT_EQ(mkdir("shared", 0750), 0);
  ASSERT_EQ(symlink("nodes", "linked"), 0);
  std::ofstream("plain") << "x";
  for (const char* folder : {"shared", "linked", "plain"}) {
    const ClaimedSocket refused = ClaimNodeSocket(folder, 1);
    const OwnedFd refusedEnd(refused.fd);
    EXPECT_EQ(refused.fd, -1) << folder;
    EXPECT_EQ(refused.failure.rfind(folder, 0), 0u) << folder << ": " << refused.failure;
  }
  EXPECT_EQ(ModeOf("shared"), 0750u) << "the sysop's folder is left as he made it";
}

// Two doors on one node number (a DORINFO1.DEF for every node): the second never takes the
// first one's socket, and each is reached by its own label.
TEST_F(NodeSocketsTest, ASecondDoorOnALiveNodeTakesTheNextNameAndAStaleOneIsReused) {
  const ClaimedSocket first = ClaimNodeSocket("nodes", 1);
  const ClaimedSocket second = ClaimNodeSocket("nodes", 1);
  const ClaimedSocket third = ClaimNodeSocket("nodes", 1);
  const OwnedFd firstEnd(first.fd);
  OwnedFd secondEnd(second.fd);
  const OwnedFd thirdEnd(third.fd);
  ASSERT_GE(first.fd, 0);
  ASSERT_GE(second.fd, 0);
  ASSERT_GE(third.fd, 0);
  EXPECT_EQ(first.label, "1");
  EXPECT_EQ(second.label, "1-2");
  EXPECT_EQ(third.label, "1-3");
  EXPECT_TRUE(Reaches("1", first.fd));
  EXPECT_TRUE(Reaches("1-2", second.fd));
  EXPECT_TRUE(Reaches("1-3", third.fd));

  // The second door was killed: its name is free again for the next door on the node.
  secondEnd.Reset();
  const ClaimedSocket next = ClaimNodeSocket("nodes", 1);
  const OwnedFd nextEnd(next.fd);
  EXPECT_EQ(next.label, "1-2");
  EXPECT_TRUE(Reaches("1-2", next.fd));
  EXPECT_TRUE(Reaches("1", first.fd)) << "the live ones keep theirs";
}

// Only a socket of this user's that nobody listens on is taken for a dead door's: a file or a
// symbolic link under a node's name is passed over and left where it is.
TEST_F(NodeSocketsTest, AClaimRemovesNothingButAStaleSocketOfItsOwn) {
  ASSERT_TRUE(MakePrivateFolder("nodes"));
  std::ofstream(NodeSocketPath("nodes", "5")) << "someone's file";
  ASSERT_EQ(symlink("/dev/null", NodeSocketPath("nodes", "5-2").c_str()), 0);
  const ClaimedSocket claimed = ClaimNodeSocket("nodes", 5);
  const OwnedFd claimedEnd(claimed.fd);
  EXPECT_EQ(claimed.label, "5-3");
  EXPECT_TRUE(Exists(NodeSocketPath("nodes", "5")));
  EXPECT_TRUE(Exists(NodeSocketPath("nodes", "5-2")));
}

// A server of another user at a node's name (root's folder, so only root could have put it
// there): nothing is sent to it, it is listed as skipped and counts as no session.
TEST_F(NodeSocketsTest, AServerOfAnotherUserIsNeitherAskedNorCounted) {
  if (geteuid() != 0) GTEST_SKIP() << "serving a socket as another user needs root";
  ASSERT_TRUE(MakePrivateFolder("nodes"));
  const std::string path = NodeSocketPath("nodes", "6");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t server = fork();
  if (server == 0) {
    // Bound as root, listening as uid 65534: the credentials a client sees are the listener's.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    const bool up = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    setgid(65534) == 0 && setuid(65534) == 0 && listen(fd, 4) == 0;
    const char said = up ? '1' : '0';
    (void)!write(ready[1], &said, 1);
    pause();
    _exit(0);
  }
  OwnedFd readEnd(ready[0]);
  OwnedFd writeEnd(ready[1]);
  writeEnd.Reset();
  char said = 0;
  ASSERT_EQ(read(readEnd.Get(), &said, 1), 1);
  readEnd.Reset();
  ASSERT_EQ(said, '1');

  std::string reached;
  int64_t uid = -1;
  errno = 0;
  EXPECT_EQ(ConnectNode("nodes", "6", &reached, &uid), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(uid, 65534);
  EXPECT_EQ(reached, path);
  const std::vector<NodeInfo> nodes = LiveNodes("nodes", 300);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_TRUE(nodes[0].untrusted);
  EXPECT_FALSE(nodes[0].answered);
  EXPECT_NE(nodes[0].refusal.find("served by uid 65534"), std::string::npos);
  EXPECT_EQ(CountInSession(nodes), 0);
  EXPECT_TRUE(Exists(path));
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}

TEST_F(NodeSocketsTest, WhileAnotherHoldsTheFolderAStaleSocketIsPassedOverNotRemoved) {
  ASSERT_TRUE(MakePrivateFolder("nodes"));
  LeaveStaleSocket(NodeSocketPath("nodes", "4"));
  const ClaimedSocket claimed = [] {
    FolderLock held("nodes", 0);  // another node in the middle of its claim
    EXPECT_TRUE(held.Held());
    return ClaimNodeSocket("nodes", 4);
  }();
  const OwnedFd claimedEnd(claimed.fd);
  EXPECT_EQ(claimed.label, "4-2");
  EXPECT_TRUE(Exists(NodeSocketPath("nodes", "4")));
}

// A door in another thread, answering questions as the door's waits would.
class ServedDoor {
 public:
  ServedDoor(FakeClock& clock, const LocalConsole& console, int node)
      : monitor_(clock, console, static_cast<int64_t>(geteuid())) {
    opened = monitor_.Open("nodes", node);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{monitor_.PollFd(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) monitor_.Service();
      }
    });
  }
  ~ServedDoor() {
    stop_ = true;
    thread_.join();
  }
  bool opened = false;

 private:
  NodeMonitor monitor_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(NodeSocketsTest, LiveNodesListsTheDoorsInNodeOrderAndRemovesStaleSockets) {
  EXPECT_TRUE(LiveNodes("nodes").empty()) << "no folder, no node";
  callerInfo.userName = "JOHN DOE";
  callerInfo.minutesLeft = 58;
  callerInfo.loginTime = "09:00";
  doorSession.node.activity = "main menu";
  ServedDoor ten(clock, console, 10), two(clock, console, 2), twoAgain(clock, console, 2);
  ASSERT_TRUE(ten.opened && two.opened && twoAgain.opened);
  LeaveStaleSocket(NodeSocketPath("nodes", "3"));
  std::ofstream("nodes/notes.txt") << "not a socket";
  std::ofstream("nodes/x.sock") << "no node's name";
  // Listening but never answering: a door busy in the sysop's shell at the node; an older
  // door's name.
  OwnedFd busy(ListenUnixSocket(OldNodeSocketPath("nodes", "5")));
  ASSERT_TRUE(busy.Valid());

  const std::vector<NodeInfo> nodes = LiveNodes("nodes", 300);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].label, "2");
  EXPECT_EQ(nodes[1].label, "2-2");
  EXPECT_EQ(nodes[1].node, 2);
  EXPECT_EQ(nodes[2].label, "5");
  EXPECT_EQ(nodes[3].label, "10");
  for (size_t i : {0u, 1u, 3u}) {
    EXPECT_TRUE(nodes[i].answered) << nodes[i].label << ": " << nodes[i].refusal;
    EXPECT_EQ(nodes[i].session.name, "JOHN DOE");
    EXPECT_EQ(nodes[i].session.minutesLeft, 58);
    EXPECT_EQ(nodes[i].session.loginTime, "09:00");
    EXPECT_EQ(nodes[i].session.activity, "main menu");
  }
  EXPECT_EQ(nodes[1].session.label, "2-2");
  EXPECT_FALSE(nodes[2].answered);
  EXPECT_NE(nodes[2].refusal.find("no answer"), std::string::npos);
  EXPECT_FALSE(Exists(NodeSocketPath("nodes", "3"))) << "the stale socket was removed";
  EXPECT_TRUE(Exists("nodes/x.sock")) << "what is no node's is left alone";
  busy.Reset();

  // A folder that is no folder cannot tell whether anyone plays.
  std::ofstream("plain") << "x";
  EXPECT_THROW(LiveNodes("plain"), FileFault);
  ASSERT_EQ(chmod("nodes", 0755), 0);
  EXPECT_THROW(LiveNodes("nodes"), FileFault) << "nor does one others may reach";
}

// A second machine sharing the game folder has sockets of its own there: they are listed as
// that machine's, never taken for dead and removed; an older door's socket is kept too.
TEST_F(NodeSocketsTest, OtherMachinesSocketsAreListedAsThereAndLeftAlone) {
  ASSERT_TRUE(MakePrivateFolder("nodes"));
  LeaveStaleSocket("nodes/1@bbs2.sock");  // refuses from here, as a live door there does
  LeaveStaleSocket("nodes/2.sock");
  const ClaimedSocket mine = ClaimNodeSocket("nodes", 1);
  OwnedFd mineEnd(mine.fd);
  EXPECT_EQ(mine.label, "1") << "another machine's node 1 is no reason to be 1-2 here";
  const std::vector<NodeInfo> nodes = LiveNodes("nodes", 300);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0].label, "1");
  EXPECT_EQ(nodes[0].host, "bbs2");
  EXPECT_TRUE(nodes[0].elsewhere);
  EXPECT_EQ(nodes[0].refusal, "on bbs2");
  EXPECT_FALSE(nodes[1].elsewhere);
  EXPECT_EQ(nodes[1].host, ThisHostName());
  EXPECT_EQ(nodes[2].label, "2");
  EXPECT_TRUE(nodes[2].unknown);
  EXPECT_EQ(CountInSession(nodes), 2) << "the other machine's may be in a session";
  EXPECT_TRUE(Exists("nodes/1@bbs2.sock"));
  EXPECT_TRUE(Exists("nodes/2.sock"));
  EXPECT_EQ(HostsOfLabel("nodes", "1"), std::vector<std::string>{"bbs2"});
  mineEnd.Reset();

  // An older door still running on this machine keeps its node's first name.
  const OwnedFd older(ListenUnixSocket("nodes/7.sock"));
  ASSERT_TRUE(older.Valid());
  const ClaimedSocket beside = ClaimNodeSocket("nodes", 7);
  const OwnedFd besideEnd(beside.fd);
  EXPECT_EQ(beside.label, "7-2");
  EXPECT_TRUE(Reaches("7", older.Get())) << "--watch 7 still reaches the older door";
}

}  // namespace
