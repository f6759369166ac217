#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"

namespace {

TEST(FileSystemTest, MountInfoLinesAreReadFieldByField) {
  const std::optional<MountEntry> nfs = ParseMountInfoLine(
      "61 30 0:53 / /srv/bbs\\040door rw,relatime shared:33 master:2 - nfs fs:/export/bbs "
      "rw,vers=3,nolock,proto=tcp,local_lock=all");
  ASSERT_TRUE(nfs);
  EXPECT_EQ(nfs->major, 0u);
  EXPECT_EQ(nfs->minor, 53u);
  EXPECT_EQ(nfs->mountPoint, "/srv/bbs door");
  EXPECT_EQ(nfs->type, "nfs");
  EXPECT_EQ(nfs->source, "fs:/export/bbs");
  EXPECT_EQ(nfs->options, "rw,relatime,rw,vers=3,nolock,proto=tcp,local_lock=all");
  // No optional fields, and none of the file system's own options.
  const std::optional<MountEntry> bare = ParseMountInfoLine("26 32 8:1 / / rw - ext4 /dev/sda1");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->major, 8u);
  EXPECT_EQ(bare->type, "ext4");
  EXPECT_EQ(bare->options, "rw");
  for (const char* broken : {"", "26 32 8:1 / / rw ext4 /dev/sda1 rw", "26 32 x / / rw - ext4 a",
                             "26 32 8:1 / / rw - ext4"}) {
    EXPECT_FALSE(ParseMountInfoLine(broken)) << broken;
  }
}

TEST(FileSystemTest, SharesWhoseLocksStayOnThisMachineAreTold) {
  const struct {
    const char* line;
    LockReach reach;
    const char* why;  // for NotShared
  } cases[] = {
      {"1 0 8:1 / /bbs rw - ext4 /dev/sda1 rw", LockReach::ThisMachine, ""},
      {"1 0 0:50 / /bbs rw - nfs fs:/x rw,vers=3,proto=tcp,local_lock=none", LockReach::ThisMachine,
       ""},
      {"1 0 0:50 / /bbs rw - nfs4 fs:/x rw,vers=4.2,local_lock=none", LockReach::ThisMachine, ""},
      {"1 0 0:50 / /bbs rw - nfs fs:/x rw,vers=3,local_lock=flock", LockReach::ThisMachine, ""},
      {"1 0 0:50 / /bbs rw - cifs //fs/bbs rw,vers=3.1.1,cache=strict", LockReach::ThisMachine, ""},
      {"1 0 8:3 / /bbs rw - fuseblk /dev/sdb1 rw,user_id=0", LockReach::ThisMachine, ""},
      {"1 0 0:50 / /bbs rw - nfs fs:/x rw,vers=3,nolock,local_lock=all", LockReach::NotShared,
       "nfs (fs:/x) mounted with nolock"},
      {"1 0 0:50 / /bbs rw - nfs fs:/x rw,vers=3,local_lock=posix", LockReach::NotShared,
       "nfs (fs:/x) mounted with local_lock=posix"},
      {"1 0 0:50 / /bbs rw - cifs //fs/bbs rw,nobrl", LockReach::NotShared,
       "cifs (//fs/bbs) mounted with nobrl"},
      {"1 0 0:50 / /bbs rw,nosuid - fuse.sshfs me@fs:/bbs rw,user_id=0", LockReach::NotShared,
       "fuse.sshfs (me@fs:/bbs), a FUSE file system, whose locks stay on this machine"},
      {"1 0 0:50 / /bbs rw - fuse.bindfs /srv/bbs rw", LockReach::NotShared,
       "fuse.bindfs (/srv/bbs), a FUSE file system, whose locks stay on this machine"},
  };
  for (const auto& c : cases) {
    const std::optional<MountEntry> mount = ParseMountInfoLine(c.line);
    ASSERT_TRUE(mount) << c.line;
    EXPECT_EQ(LocksOf(*mount), c.reach) << c.line;
    if (c.reach == LockReach::NotShared) {
      EXPECT_EQ(WhyLocksAreNotShared(*mount), c.why);
    }
  }
}

TEST(FileSystemTest, AFoldersMountIsTheLongestOfItsDeviceThatHoldsIt) {
  const std::string table =
      "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "21 20 0:50 / /srv rw - nfs fs:/srv rw,vers=3\n"
      "22 20 0:50 /bbs /home/door/bbs rw - nfs fs:/srv rw,vers=3\n"  // a bind mount
      "23 21 0:51 / /srv/bbsdata rw - fuse.sshfs me@fs:/b rw\n";
  const struct {
    unsigned minor;
    const char* path;
    const char* mountPoint;  // "" for none
  } cases[] = {
      {50, "/home/door/bbs/game", "/home/door/bbs"}, {50, "/srv/bbs", "/srv"},
      {50, "/srvx/bbs", "/home/door/bbs"},  // no mount point holds it: the device still tells
      {51, "/srv/bbsdata", "/srv/bbsdata"},          {52, "/srv/bbs", ""},
  };
  for (const auto& c : cases) {
    const std::optional<MountEntry> mount = MountOf(table, 0, c.minor, c.path);
    EXPECT_EQ(mount ? mount->mountPoint : "", c.mountPoint) << c.path;
  }
  // This machine's own: the root folder is found on whatever it is mounted from.
  const std::optional<MountEntry> root = FolderMount("/");
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->type.empty());
}

// Two machines sharing a game folder, played here by a second mount of the folder in a child
// with a mount and host name of its own: each removes only its own host's stale temporaries.
TEST(FileSystemTest, TwoHostsOnTwoMountsOfOneFolderLeaveEachOthersTemporaries) {
  std::string pattern = (std::filesystem::temp_directory_path() / "two-hosts-XXXXXX").string();
  const std::string dir = mkdtemp(pattern.data());
  const std::string shared = dir + "/shared", second = dir + "/second";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(second);
  // Both hosts' writers that died (the same number on each, as two containers' first process).
  const pid_t dead = [] {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string here = ThisHostName();
  const std::string elsewhere = here + "-elsewhere";
  for (const std::string& host : {here, elsewhere}) {
    std::ofstream(shared + "/player.dat.tmp" + host + "." + std::to_string(dead)) << "half";
  }
  const pid_t child = fork();
  if (child == 0) {
    // 2: this machine does not allow the namespaces (not root, or a container without them).
    if (unshare(CLONE_NEWNS | CLONE_NEWUTS) != 0) _exit(2);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
    if (mount(shared.c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(2);
    if (sethostname(elsewhere.c_str(), elsewhere.size()) != 0) _exit(2);
    if (ThisHostName() != elsewhere) _exit(3);
    // The second mount is a mount of its own, seen as such.
    const std::optional<MountEntry> mount = FolderMount(second);
    if (!mount || mount->mountPoint != std::filesystem::canonical(second).string()) _exit(6);
    try {
      ReplaceFileContents(second + "/player.dat", "from elsewhere");
    } catch (...) {
      _exit(4);
    }
    // The other host's dead writer's file is still there after this host's write.
    _exit(std::filesystem::exists(second + "/player.dat.tmp" + here + "." + std::to_string(dead))
              ? 0
              : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no mount and host-name namespaces here (they need root)";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadWholeFile(shared + "/player.dat"), "from elsewhere");
  ASSERT_FALSE(
      std::filesystem::exists(shared + "/player.dat.tmp" + elsewhere + "." + std::to_string(dead)))
      << "the other host removes its own";
  ReplaceFileContents(shared + "/player.dat", "from here");
  EXPECT_EQ(ReadWholeFile(shared + "/player.dat"), "from here");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(shared)) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>{"player.dat"});
  std::filesystem::remove_all(dir);
}

}  // namespace
