/*
 * Exercises local stream sockets and the folder rules around them on the real file system. Each
 * test works in a fresh temporary folder, so socket names, locks and odd file types cannot collide
 * between tests. The socket test follows one connection through its life: listen, connect, accept,
 * exchange bytes, close each end, then connect to the name left behind. The folder and file tests
 * set up one acceptable case and several refused ones. Cases that need another user's files run as
 * root only.
 */
#include "platform/unix_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace {

// An empty file made and closed, false when either fails.
bool CreateEmptyFile(const std::string& path) {
  // When creat fails, Close is not called; its result counts because a destructor could not report
  // a failed close.
  OwnedFd fd(creat(path.c_str(), 0600));
  return fd.Valid() && fd.Close();
}

class UnixSocketTest : public ::testing::Test {
 protected:
  UnixSocketTest() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "socket-test-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  ~UnixSocketTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string dir;
};

TEST_F(UnixSocketTest, ANameIsListenedOnOnceAndConnectionsTellWhoIsThere) {
  const std::string path = dir + "/1.sock";
  OwnedFd listenerEnd(ListenUnixSocket(path));
  // The plain numbers are only borrowed: the OwnedFd objects close them, and the order of the
  // Reset calls below is what the later checks depend on.
  const int listener = listenerEnd.Get();
  ASSERT_GE(listener, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the door's user may connect, by the file too";
  EXPECT_EQ(ListenUnixSocket(path), -1);
  EXPECT_EQ(errno, EADDRINUSE);

  EXPECT_EQ(AcceptUnixSocket(listener), -1) << "nobody waits: no blocking";
  OwnedFd clientEnd(ConnectUnixSocket(path));
  const int client = clientEnd.Get();
  ASSERT_GE(client, 0);
  OwnedFd servedEnd(AcceptUnixSocket(listener));
  const int served = servedEnd.Get();
  ASSERT_GE(served, 0);
  EXPECT_EQ(PeerUid(served), static_cast<int64_t>(geteuid()));
  EXPECT_EQ(SendSome(client, "hi"), 2);
  char buffer[8];
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), 2);
  // The two bytes are already taken and the client is still open, so an empty line gives -1 with
  // EAGAIN; 0 is kept for the end of the stream.
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EAGAIN);
  clientEnd.Reset();
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), 0) << "the end of the stream";
  EXPECT_EQ(SendSome(served, "late"), -1) << "a broken connection, without SIGPIPE";

  // Nobody listens any more: refused, which tells a stale socket.
  servedEnd.Reset();
  // Closing the listener leaves its file in the folder, so the name still exists and gives
  // ECONNREFUSED, while a name never made gives ENOENT.
  listenerEnd.Reset();
  EXPECT_EQ(ConnectUnixSocket(path), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(ConnectUnixSocket(dir + "/none.sock"), -1);
  EXPECT_EQ(errno, ENOENT);
  // The 120-character name alone is longer than a Unix socket address can hold, whatever the
  // length of the temporary folder's path.
  EXPECT_EQ(ListenUnixSocket(dir + "/" + std::string(120, 'n')), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(UnixSocketTest, TheFolderLockIsHeldByOneAtATime) {
  // Held until the test ends, so the second lock meets it for its whole wait of 5 ms.
  FolderLock first(dir, 0);
  EXPECT_TRUE(first.Held());
  {
    FolderLock second(dir, 5);
    EXPECT_FALSE(second.Held()) << "given up after its few milliseconds";
  }
  EXPECT_FALSE(FolderLock(dir + "/missing", 0).Held());
}

TEST_F(UnixSocketTest, APrivateFolderIsMadeAndOnlyAPrivateOneIsTaken) {
  const std::string path = dir + "/nodes";
  ASSERT_TRUE(MakePrivateFolder(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakePrivateFolder(path + "/")) << "a trailing slash names the same folder";
  ASSERT_EQ(chmod(path.c_str(), 0500), 0);
  EXPECT_TRUE(MakePrivateFolder(path)) << "stricter than 0700 is private too";
  ASSERT_EQ(chmod(path.c_str(), 0700), 0);
  EXPECT_EQ(PrivateFolderFault(path), "");
  EXPECT_EQ(PrivateFolderFault(dir + "/missing"), "") << "no folder holds no one's socket";

  ASSERT_EQ(mkdir((dir + "/open").c_str(), 0700), 0);
  // chmod sets the exact mode, since the umask would take bits away from one given to mkdir.
  ASSERT_EQ(chmod((dir + "/open").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir + "/group").c_str(), 0750), 0);
  // The link leads to a folder that was just accepted, so only the link itself can be the reason
  // to refuse it. "link/" is tried as well because a trailing slash makes the system follow the
  // link.
  ASSERT_EQ(symlink(path.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_TRUE(CreateEmptyFile(dir + "/plain"));
  struct Case {
    std::string name;
    int err;
    std::string said;
  };
  for (const Case& c : std::vector<Case>{
           {"open", EPERM, "has mode 0777; others may reach it (chmod 700 "},
           {"group", EPERM, "has mode 0750"},
           {"link", ELOOP, "is a symbolic link"},
           {"link/", ELOOP, "is a symbolic link"},
           {"plain", ENOTDIR, "is not a folder"},
       }) {
    std::string why;
    // Cleared so that a value left by an earlier call cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(MakePrivateFolder(dir + "/" + c.name, &why)) << c.name;
    EXPECT_EQ(errno, c.err) << c.name;
    EXPECT_NE(why.find(c.said), std::string::npos) << c.name << ": " << why;
    // Both functions must give the same words for the same fault.
    EXPECT_EQ(PrivateFolderFault(dir + "/" + c.name), why);
  }
  // Only the last folder of a path is made; missing parents are a failure.
  EXPECT_FALSE(MakePrivateFolder(dir + "/no/such/parent"));
}

TEST_F(UnixSocketTest, AFolderOfAnotherUserIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string path = dir + "/theirs";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  // The mode stays 0700, so the owner is the only thing wrong with the folder.
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  std::string why;
  EXPECT_FALSE(MakePrivateFolder(path, &why));
  EXPECT_NE(why.find("belongs to uid 65534, not to uid 0"), std::string::npos) << why;
}

TEST_F(UnixSocketTest, OnlyOwnSocketFilesMayBeCleanedAway) {
  const std::string socketPath = dir + "/1.sock";
  OwnedFd listener(ListenUnixSocket(socketPath));
  ASSERT_GE(listener.Get(), 0);
  // Closing leaves the socket file behind, which is the state a cleanup finds.
  listener.Reset();
  ASSERT_TRUE(CreateEmptyFile(dir + "/2.sock"));
  ASSERT_EQ(symlink(socketPath.c_str(), (dir + "/3.sock").c_str()), 0);
  EXPECT_TRUE(OwnSocketFile(socketPath));
  EXPECT_FALSE(OwnSocketFile(dir + "/2.sock")) << "a regular file";
  EXPECT_FALSE(OwnSocketFile(dir + "/3.sock")) << "a symbolic link, even to a socket";
  EXPECT_FALSE(OwnSocketFile(dir + "/4.sock")) << "nothing";
  if (geteuid() == 0) {
    // This comes last because it changes the owner of the file that had to be accepted above.
    ASSERT_EQ(lchown(socketPath.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(OwnSocketFile(socketPath)) << "another user's socket";
  }
}

TEST_F(UnixSocketTest, TrustedPeersAndTheHostsName) {
  // The peer's uid comes first and one's own second; the order matters, as uid 0 is accepted by
  // 1000 but not the reverse.
  EXPECT_TRUE(SameUserOrRoot(1000, 1000));
  EXPECT_TRUE(SameUserOrRoot(0, 1000));
  EXPECT_FALSE(SameUserOrRoot(1001, 1000));
  EXPECT_FALSE(SameUserOrRoot(-1, 1000)) << "not known is not trusted";
  EXPECT_FALSE(SameUserOrRoot(1000, 0)) << "root trusts only root";
  const std::string host = ThisHostName();
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789.-_"),
            std::string::npos)
      << host;
}

}  // namespace
