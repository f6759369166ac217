#include "platform/unix_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class UnixSocketTest : public ::testing::Test {
 protected:
  UnixSocketTest() {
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
  const int listener = ListenUnixSocket(path);
  ASSERT_GE(listener, 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the door's user may connect, by the file too";
  EXPECT_EQ(ListenUnixSocket(path), -1);
  EXPECT_EQ(errno, EADDRINUSE);

  EXPECT_EQ(AcceptUnixSocket(listener), -1) << "nobody waits: no blocking";
  const int client = ConnectUnixSocket(path);
  ASSERT_GE(client, 0);
  const int served = AcceptUnixSocket(listener);
  ASSERT_GE(served, 0);
  EXPECT_EQ(PeerUid(served), static_cast<int64_t>(geteuid()));
  EXPECT_EQ(SendSome(client, "hi"), 2);
  char buffer[8];
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), 2);
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EAGAIN);
  close(client);
  EXPECT_EQ(ReceiveSome(served, buffer, sizeof buffer), 0) << "the end of the stream";
  EXPECT_EQ(SendSome(served, "late"), -1) << "a broken connection, without SIGPIPE";

  // Nobody listens any more: refused, which tells a stale socket.
  close(served);
  close(listener);
  EXPECT_EQ(ConnectUnixSocket(path), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(ConnectUnixSocket(dir + "/none.sock"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(ListenUnixSocket(dir + "/" + std::string(120, 'n')), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(UnixSocketTest, TheFolderLockIsHeldByOneAtATime) {
  FolderLock first(dir, 0);
  EXPECT_TRUE(first.Held());
  {
    FolderLock second(dir, 5);
    EXPECT_FALSE(second.Held()) << "given up after its few milliseconds";
  }
  EXPECT_FALSE(FolderLock(dir + "/missing", 0).Held());
}

TEST_F(UnixSocketTest, APrivateFolderIsMadeOnceAndKeptAsFound) {
  const std::string path = dir + "/nodes";
  ASSERT_TRUE(MakePrivateFolder(path));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  EXPECT_TRUE(MakePrivateFolder(path));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_FALSE(MakePrivateFolder(dir + "/no/such/parent"));
}

}  // namespace
