/*
 * Exercises the descriptor owners, the poll set and the one-off wait against real kernel objects:
 * /dev/null, directories and socket pairs. Ownership is judged by asking the kernel whether a
 * number is still open, readiness by polling without waiting.
 */
#include "platform/descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// Reading the descriptor flags fails on a closed number. The answer means something only until
// another open reuses that number.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// The zero timeout makes this a snapshot. It works on a PollSet's own descriptor too, which polls
// readable while a member is ready.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

// Two connected stream sockets, both closed when the pair goes out of scope; what is written to
// peer arrives at door.
struct Pair {
  OwnedFd door, peer;
  Pair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    door.Reset(sv[0]);
    peer.Reset(sv[1]);
  }
};

TEST(OwnedFdTest, EachDescriptorIsClosedOnceByItsLastHolder) {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    OwnedFd first(fd);
    OwnedFd second(std::move(first));
    EXPECT_FALSE(first.Valid());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_EQ(second.Get(), fd);
    OwnedFd third;
    third = std::move(second);
    EXPECT_TRUE(IsOpen(fd)) << "a move closes nothing";
  }
  EXPECT_FALSE(IsOpen(fd)) << "the last holder closed it";

  OwnedFd kept(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int released = kept.Release();
  kept.Reset();
  EXPECT_TRUE(IsOpen(released)) << "a released descriptor is the caller's";
  OwnedFd again(released);
  // Reset must leave this value standing although it closes the descriptor in between.
  errno = ENOSPC;
  again.Reset();
  EXPECT_EQ(errno, ENOSPC) << "the close keeps the fault being reported";
  EXPECT_FALSE(IsOpen(released));
  EXPECT_TRUE(again.Close()) << "nothing held: nothing to fail";
}

TEST(OwnedFdTest, ADirectoryThatCannotBeOpenedIsEmptyWithItsCause) {
  errno = 0;
  EXPECT_EQ(OpenDir("/nonexistent-folder-of-the-test"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  const OwnedDir dir = OpenDir("/");
  EXPECT_NE(dir, nullptr);
}

TEST(PollSetTest, TheSetIsReadableWhileAMemberIsReadyForWhatItIsWatchedFor) {
  PollSet set;
  ASSERT_TRUE(set.Valid());
  Pair readable, hangUp;
  ASSERT_TRUE(set.Add(readable.door.Get(), PollSet::kReadable));
  // A descriptor can be in the set once; a second Add fails and the first watch stays.
  EXPECT_FALSE(set.Add(readable.door.Get(), PollSet::kReadable));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(Readable(set.Fd()));

  ASSERT_EQ(write(readable.peer.Get(), "k", 1), 1);
  EXPECT_TRUE(Readable(set.Fd())) << "a byte waits";
  char byte = 0;
  ASSERT_EQ(read(readable.door.Get(), &byte, 1), 1);
  EXPECT_FALSE(Readable(set.Fd()));
  // Change replaces the watched conditions. An idle socket has buffer room, so asking for
  // kWritable makes the set ready at once.
  ASSERT_TRUE(set.Change(readable.door.Get(), PollSet::kReadable | PollSet::kWritable));
  EXPECT_TRUE(Readable(set.Fd())) << "room to write, asked for";
  ASSERT_TRUE(set.Change(readable.door.Get(), PollSet::kReadable));
  EXPECT_FALSE(Readable(set.Fd()));

  // Watched for the peer's close only: its bytes do not count, its going does.
  ASSERT_TRUE(set.Add(hangUp.door.Get(), PollSet::kPeerClosed));
  ASSERT_EQ(write(hangUp.peer.Get(), "x", 1), 1);
  EXPECT_FALSE(Readable(set.Fd()));
  hangUp.peer.Reset();
  EXPECT_TRUE(Readable(set.Fd()));
  // The hang-up does not pass, so only removal quiets the set.
  set.Remove(hangUp.door.Get());
  EXPECT_FALSE(Readable(set.Fd()));
}

TEST(PollSetTest, WaitForReadableEndsAtAReadyDescriptorOrItsTime) {
  Pair pair;
  // Entries of -1 are passed over. The result is true even when the time runs out with nothing to
  // read, so it does not tell readiness.
  const std::array<int, 3> fds{-1, pair.door.Get(), -1};
  EXPECT_TRUE(WaitForReadable(fds, 0));
  ASSERT_EQ(write(pair.peer.Get(), "k", 1), 1);
  EXPECT_TRUE(WaitForReadable(fds, 60000)) << "at once: a byte waits";
  EXPECT_TRUE(WaitForReadable({}, 0));
}

}  // namespace
