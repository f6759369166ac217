#include "platform/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace {

constexpr int16_t kLocation = 100;

// Time moves only when the file code waits: each wait lasts what it asked for, or ends at
// wakeAt. It records what it was asked, and onWait runs after each wait.
class StepClock final : public Clock {
 public:
  int64_t LocalMillis() override { return now; }
  void WaitReadable(std::span<const int> fds, int64_t millis) override {
    asked.push_back(millis);
    watched.push_back(fds.empty() ? -1 : fds[0]);
    lastFds.assign(fds.begin(), fds.end());
    now = wakeAt > now && wakeAt < now + millis ? wakeAt : now + millis;
    if (onWait) onWait();
  }
  int64_t now = 1'000'000;
  int64_t wakeAt = -1;
  std::vector<int64_t> asked;
  std::vector<int> watched;
  std::vector<int> lastFds;
  std::function<void()> onWait;
};

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

class RecordFileTest : public ::testing::Test {
 protected:
  RecordFileTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "record-file-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/player.dat";
    std::ofstream(path_, std::ios::binary) << std::string(360, 'r');
    wait_.clock = &clock_;
  }
  ~RecordFileTest() override {
    ReleaseHolder();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Another node's lock: an open file description of its own conflicts with this process's
  // fcntl locks as another process's would.
  void Hold(short type) {
    holder_.Reset(open(path_.c_str(), O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder_.Get(), F_OFD_SETLK, &lock), 0);
  }
  void ReleaseHolder() { holder_.Reset(); }
  LockedRecordFile Open(LockedRecordFile::Mode mode) {
    return LockedRecordFile(path_, mode, 180, "player.dat", kLocation, wait_);
  }

  std::string dir_, path_;
  OwnedFd holder_;
  StepClock clock_;
  LockWait wait_;
};

using Mode = LockedRecordFile::Mode;

TEST_F(RecordFileTest, ABusyLockIsWaitedForThirtySecondsWithBackoffThenFaults) {
  struct Case {
    short held;
    Mode wanted;
    bool waits;
  };
  const Case cases[] = {{F_RDLCK, Mode::Read, false},
                        {F_RDLCK, Mode::Write, true},
                        {F_WRLCK, Mode::Read, true},
                        {F_WRLCK, Mode::Write, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "held " << c.held << ", wanted write " << (c.wanted == Mode::Write));
    Hold(c.held);
    clock_.asked.clear();
    const int64_t start = clock_.now;
    const int descriptors = OpenDescriptors();
    if (!c.waits) {
      EXPECT_EQ(Open(c.wanted).Count(), 2);
      EXPECT_TRUE(clock_.asked.empty());
    } else {
      try {
        Open(c.wanted);
        ADD_FAILURE() << "the lock was had";
      } catch (const FileFault& fault) {
        EXPECT_EQ(fault.errorNumber, 24);
        EXPECT_EQ(fault.location, kLocation);
        EXPECT_NE(std::string(fault.what()).find("not had in 30 s"), std::string::npos)
            << fault.what();
      }
      EXPECT_EQ(clock_.now - start, 30000);
      ASSERT_GE(clock_.asked.size(), 8u);
      EXPECT_EQ(std::vector<int64_t>(clock_.asked.begin(), clock_.asked.begin() + 8),
                (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 100}));
      // 127 ms in the first 7 waits, then 100 ms at a time: 298 of them and one of 73 ms.
      EXPECT_EQ(clock_.asked.size(), 7u + 299u);
      EXPECT_EQ(clock_.asked.back(), 73);
    }
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the file is closed again";
    ReleaseHolder();
  }
}

TEST_F(RecordFileTest, ALockFreedDuringTheWaitIsTaken) {
  Hold(F_WRLCK);
  const int64_t freeAt = clock_.now + 1234;
  clock_.onWait = [&] {
    if (clock_.now >= freeAt) ReleaseHolder();
  };
  const LockedRecordFile file = Open(Mode::Write);
  EXPECT_GE(clock_.now, freeAt);
  EXPECT_LT(clock_.now, freeAt + 100);
  const std::vector<uint8_t> record(180, 'n');
  file.WriteRecord(3, record.data());
  EXPECT_EQ(file.Count(), 3);
}

TEST_F(RecordFileTest, AFileReplacedDuringTheWaitIsLetGoAndTheNewOneLocked) {
  for (const Mode mode : {Mode::Read, Mode::Write}) {
    std::ofstream(path_, std::ios::binary) << std::string(360, 'r');
    Hold(F_WRLCK);
    // The sysop's command writes the new file and renames it over the old one under the old
    // one's lock, then lets it go.
    clock_.onWait = [&] {
      if (!holder_.Valid()) return;
      ReplaceFileContents(path_, std::string(540, 'n'));
      ReleaseHolder();
    };
    const LockedRecordFile file = Open(mode);
    clock_.onWait = nullptr;
    EXPECT_EQ(file.Count(), 3);
    std::vector<uint8_t> record(180);
    file.ReadRecord(3, record.data());
    EXPECT_EQ(record, std::vector<uint8_t>(180, 'n'));
    // And the lock is the new file's: another node's lock on it conflicts.
    const OwnedFd other(open(path_.c_str(), O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_NE(fcntl(other.Get(), F_OFD_SETLK, &lock), 0);
  }
}

TEST_F(RecordFileTest, ALineCutShortIsTakenBackWhole) {
  const std::string log = dir_ + "/tanglemat.log";
  std::ofstream(log, std::ios::binary) << "first line\n";
  // A file-size limit 5 bytes past the end, in a child so that the limit stays there: the
  // line's first 5 bytes go in, the rest fail.
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      AppendUnderLock(log, "2026-12-26 node=1 end=quit\n", "tanglemat.log", 15, LockWait{});
    } catch (const FileFault& fault) {
      _exit(fault.errorNumber == 61 && fault.location == 15 ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadWholeFile(log), "first line\n");
  AppendUnderLock(log, "next\n", "tanglemat.log", 15, LockWait{});
  EXPECT_EQ(ReadWholeFile(log), "first line\nnext\n");
}

TEST_F(RecordFileTest, AHangUpEndsTheWaitAtOnceAndClosesTheFile) {
  Hold(F_WRLCK);
  const int64_t start = clock_.now;
  int asks = 0;
  wait_.hungUp = [&] {
    ++asks;
    return clock_.now - start >= 2500;
  };
  const int descriptors = OpenDescriptors();
  EXPECT_THROW(Open(Mode::Read), LockWaitAbandoned);
  EXPECT_GE(clock_.now - start, 2500);
  EXPECT_LT(clock_.now - start, 2600);
  EXPECT_EQ(OpenDescriptors(), descriptors);

  // Already gone before the first wait: no wait at all.
  clock_.asked.clear();
  wait_.hungUp = [] { return true; };
  EXPECT_THROW(Open(Mode::Write), LockWaitAbandoned);
  EXPECT_TRUE(clock_.asked.empty());

  // A free lock is taken whatever the line says; the hang-up is the door's to notice next.
  ReleaseHolder();
  EXPECT_EQ(Open(Mode::Write).Count(), 2);
}

TEST_F(RecordFileTest, TheWaitWatchesTheHangUpDescriptorUnlessItIsReadableWithoutAHangUp) {
  int quiet[2], noisy[2];
  ASSERT_EQ(pipe(quiet), 0);
  const OwnedFd quietEnds[] = {OwnedFd(quiet[0]), OwnedFd(quiet[1])};
  ASSERT_EQ(pipe(noisy), 0);
  const OwnedFd noisyEnds[] = {OwnedFd(noisy[0]), OwnedFd(noisy[1])};
  ASSERT_EQ(write(noisy[1], "x", 1), 1);
  Hold(F_WRLCK);
  for (const int fd : {quiet[0], noisy[0]}) {
    clock_.asked.clear();
    clock_.watched.clear();
    wait_.hangUpFd = fd;
    EXPECT_THROW(Open(Mode::Read), FileFault);
    ASSERT_GE(clock_.watched.size(), 2u);
    EXPECT_EQ(clock_.watched[0], fd);
    // A descriptor readable while nobody has hung up would end every wait at once (a spin).
    EXPECT_EQ(clock_.watched[1], fd == noisy[0] ? -1 : fd);
  }
}

// The node's watchers are served while another node holds the lock: their descriptor joins
// each wait, and what woke it is taken after.
TEST_F(RecordFileTest, TheWaitAlsoWatchesAndServesAnotherDescriptor) {
  Hold(F_WRLCK);
  int quiet[2];
  ASSERT_EQ(pipe(quiet), 0);
  const OwnedFd quietEnds[] = {OwnedFd(quiet[0]), OwnedFd(quiet[1])};
  wait_.hangUpFd = quiet[0];
  wait_.serviceFd = 42;  // the clock only records it
  int served = 0;
  wait_.service = [&] { ++served; };
  const int64_t freeAt = clock_.now + 500;
  clock_.onWait = [&] {
    if (clock_.now >= freeAt) ReleaseHolder();
  };
  EXPECT_EQ(Open(Mode::Write).Count(), 2);
  EXPECT_EQ(served, static_cast<int>(clock_.asked.size()));
  EXPECT_GE(served, 2);
  EXPECT_EQ(clock_.lastFds, (std::vector<int>{quiet[0], 42}));
}

TEST_F(RecordFileTest, WallClockJumpsNeitherStretchNorShortenTheLimit) {
  Hold(F_WRLCK);
  int waits = 0;
  // Set back an hour on the 3rd wait, forward two hours on the 9th.
  clock_.onWait = [&] {
    ++waits;
    if (waits == 3) clock_.now -= 3'600'000;
    if (waits == 9) clock_.now += 7'200'000;
  };
  EXPECT_THROW(Open(Mode::Read), FileFault);
  int64_t asked = 0;
  for (int64_t a : clock_.asked) asked += a;
  // The wait set back (it asked 4 ms) counts nothing, the one set forward only what it asked.
  EXPECT_EQ(asked, 30000 + 4);
}

TEST_F(RecordFileTest, RecordsReadAndWriteInPlaceWithinTheirNumbers) {
  std::ofstream(path_, std::ios::binary | std::ios::trunc)
      << std::string(180, 'a') + std::string(100, 'b');  // 280 bytes: 1.56, counted as 2
  const LockedRecordFile file = Open(Mode::Write);
  EXPECT_EQ(file.Count(), 2);
  std::vector<uint8_t> out(3 * 180, 'x');
  file.ReadRecords(1, 3, out.data());
  EXPECT_EQ(std::string(out.begin(), out.begin() + 180), std::string(180, 'a'));
  EXPECT_EQ(std::string(out.begin() + 180, out.begin() + 280), std::string(100, 'b'));
  EXPECT_EQ(std::string(out.begin() + 280, out.end()), std::string(260, '\0'));

  const std::vector<uint8_t> record(180, 'c');
  for (const int32_t n : {0, 4}) {
    try {
      file.WriteRecord(n, record.data());
      ADD_FAILURE() << n;
    } catch (const FileFault& fault) {
      EXPECT_EQ(fault.errorNumber, 63) << n;
      EXPECT_EQ(fault.location, kLocation);
    }
  }
  EXPECT_THROW(file.ReadRecord(3, out.data()), FileFault);
  file.WriteRecord(3, record.data());
  EXPECT_EQ(file.Length(), 540);
  file.ReadRecord(3, out.data());
  EXPECT_EQ(std::string(out.begin(), out.begin() + 180), std::string(180, 'c'));
}

// Blocks of three over seven records: a match in each position of a block, the last (short)
// block included, and the first match wins.
TEST_F(RecordFileTest, FindRecordScansEveryBlockToTheEnd) {
  std::string bytes;
  for (char c : std::string("abcdefg")) bytes += std::string(180, c);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  const LockedRecordFile file = Open(Mode::Read);
  for (int32_t n = 1; n <= 7; ++n) {
    const char wanted = static_cast<char>('a' + n - 1);
    EXPECT_EQ(FindRecord(file, 3, [wanted](std::string_view r) { return r.front() == wanted; }), n);
  }
  EXPECT_EQ(FindRecord(file, 3, [](std::string_view r) { return r.size() != 180; }), std::nullopt);
  EXPECT_EQ(FindRecord(file, 3, [](std::string_view r) { return r.back() >= 'c'; }), 3);
}

TEST_F(RecordFileTest, AMissingFileIsCreatedForWritingOnly) {
  std::filesystem::remove(path_);
  try {
    Open(Mode::Read);
    ADD_FAILURE() << "opened";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 53);
    EXPECT_EQ(fault.location, kLocation);
  }
  EXPECT_EQ(Open(Mode::Write).Length(), 0);
}

// A FIFO would hold the open (or the first read) for good, a device would be read without end:
// only a regular file is a record file, for reading and for writing alike.
TEST_F(RecordFileTest, WhatIsNoRegularFileIsRefusedUnopened) {
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [this] { ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0); }},
      {"a character device", [this] { std::filesystem::create_symlink("/dev/zero", path_); }},
      {"a directory", [this] { std::filesystem::create_directory(path_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    c.make();
    for (const Mode mode : {Mode::Read, Mode::Write}) {
      try {
        Open(mode);
        ADD_FAILURE() << "opened";
      } catch (const FileFault& fault) {
        EXPECT_EQ(fault.errorNumber, kPathFileAccessError);
        EXPECT_EQ(fault.location, kLocation);
        EXPECT_NE(std::string(fault.what()).find(std::string(c.name) + ", where a regular file"),
                  std::string::npos)
            << fault.what();
      }
    }
  }
}

TEST_F(RecordFileTest, APositionalReaderReadsAtOffsetsUpToTheEnd) {
  std::ofstream(dir_ + "/scores.fmt", std::ios::binary) << "0123456789";
  const PositionalReader reader(dir_ + "/scores.fmt", "scores.fmt", 110);
  char out[8] = {};
  EXPECT_EQ(reader.ReadAt(out, 4, 3), 4u);
  EXPECT_EQ(std::string(out, 4), "3456");
  EXPECT_EQ(reader.ReadAt(out, 8, 7), 3u);
  EXPECT_EQ(std::string(out, 3), "789");
  try {
    PositionalReader missing(dir_ + "/none", "none", 110);
    ADD_FAILURE() << "opened";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 53);
    EXPECT_EQ(fault.location, 110);
  }
}

}  // namespace
