/*
 * Drives ReplaceFileStreamed, whose producer callback hands over the new text piece by piece
 * through a FileSink, against real files in a temporary folder made for each test. Results are
 * read back with ReadWholeFile, and folder entries are counted to show that no temporary was left.
 * The case of a folder closed to writing runs in a forked child, because root ignores folder
 * permissions. That child reports only through its exit code, and the parent does the checking.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

class StreamedReplaceTest : public ::testing::Test {
 protected:
  StreamedReplaceTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "streamed-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~StreamedReplaceTest() override {
    std::error_code ignored;
    // A folder with mode 0555 lets no entry be removed by a plain user, so its rights come back
    // before remove_all. In tests that make no "nest" the error just lands in ignored.
    std::filesystem::permissions(dir_ + "/nest", std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  size_t Entries(const std::string& folder) const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
    return n;
  }

  std::string dir_;
};

TEST_F(StreamedReplaceTest, PiecesOfAnySizeMakeTheWholeFileAndTheModeIsKept) {
  std::ofstream(Path("SCORES.FMT"), std::ios::binary) << "old";
  ASSERT_EQ(chmod(Path("SCORES.FMT").c_str(), 0640), 0);
  // Small pieces across the 64 KB blocks, one larger than a block, an empty one, bytes 0.
  std::vector<std::string> pieces;
  pieces.reserve(3002);
  // 3000 pieces of 56 bytes are 168000 bytes. A 65536-byte block holds 1170 of them (65520 bytes)
  // and 16 bytes of the next, so pieces do straddle block ends.
  for (int i = 0; i < 3000; ++i) pieces.push_back(std::string(56, static_cast<char>('a' + i % 26)));
  pieces.push_back(std::string(200000, 'L'));
  pieces.push_back("");
  // The explicit length keeps the leading zero byte; built from the bare literal, the string would
  // be empty.
  pieces.push_back(std::string("\0\r\n", 3));
  std::string expected;
  for (const std::string& p : pieces) expected += p;

  ReplaceFileStreamed(Path("scores.fmt"), [&pieces](const FileSink& write) {
    for (const std::string& p : pieces) write(p);
  });
  EXPECT_EQ(ReadWholeFile(Path("SCORES.FMT")), expected);
  struct stat st {};
  ASSERT_EQ(stat(Path("SCORES.FMT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_), 1u) << "no temporary left, the existing spelling kept";

  // Without the sync, the same replace: the whole new text, the mode, no temporary.
  ReplaceFileStreamed(
      Path("scores.fmt"), [&expected](const FileSink& write) { write(expected + "more"); },
      Durability::RenameOnly);
  EXPECT_EQ(ReadWholeFile(Path("SCORES.FMT")), expected + "more");
  ASSERT_EQ(stat(Path("SCORES.FMT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir_), 1u);

  ReplaceFileStreamed(Path("fresh.txt"), [](const FileSink&) {});
  // An empty string, not nullopt: a producer that writes nothing still makes the file.
  EXPECT_EQ(ReadWholeFile(Path("fresh.txt")), "");
}

TEST_F(StreamedReplaceTest, AFailingProducerLeavesTheOldFileAndNoTemporary) {
  std::ofstream(Path("scores.fmt"), std::ios::binary) << "the old board";
  EXPECT_THROW(ReplaceFileStreamed(Path("scores.fmt"),
                                   [](const FileSink& write) {
                                     // More than one 64 KB block, so the failure comes after
                                     // output has already outgrown the first block.
                                     write(std::string(100000, 'x'));
                                     throw std::runtime_error("player.dat unreadable");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ReadWholeFile(Path("scores.fmt")), "the old board");
  EXPECT_EQ(Entries(dir_), 1u);
}

constexpr uid_t kNobody = 65534;

enum class PlainRun { Done, Failed, NoPlainUser, Unreachable };

// Runs body in a child process, as a plain user when the tests run as root (root writes in any
// folder). Done when body returned; NoPlainUser when root may not become one, Unreachable when
// that user cannot reach folder (a temporary folder inside a private one).
PlainRun AsPlainUser(const std::string& folder, const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 2;
    try {
      // setuid called by root changes the real user too, and access() below answers for the real
      // user, so the order matters.
      if (geteuid() == 0 && setuid(kNobody) != 0) {
        code = 3;
      } else if (access(folder.c_str(), X_OK) != 0) {
        code = 4;
      } else {
        body();
        code = 0;
      }
    } catch (...) {
    }
    // _exit runs no destructors or exit handlers; a normal return would let the child delete the
    // fixture's folder under the parent.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit code and counts as Failed, like one whose body threw.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  return code == 0   ? PlainRun::Done
         : code == 3 ? PlainRun::NoPlainUser
         : code == 4 ? PlainRun::Unreachable
                     : PlainRun::Failed;
}

TEST_F(StreamedReplaceTest, AFolderClosedToTheDoorGetsTheFileRewrittenInPlace) {
  std::filesystem::create_directory(Path("nest"));
  const std::string file = Path("nest/scores.fmt");
  std::ofstream(file, std::ios::binary) << std::string(1000, 'o');
  if (geteuid() == 0) {
    // mkdtemp makes the folder with mode 0700, which would stop uid 65534 from passing through it.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
  }
  // Neither a temporary nor a rename is possible in the folder now, while the file itself stays
  // writable for its owner.
  ASSERT_EQ(chmod(Path("nest").c_str(), 0555), 0);
  const PlainRun first = AsPlainUser(Path("nest"), [&file] {
    ReplaceFileStreamed(file, [](const FileSink& write) {
      write("short");
      write(std::string(70000, 's'));
    });
  });
  if (first == PlainRun::NoPlainUser) {
    GTEST_SKIP() << "run as root, and root may not become uid 65534 here";
  }
  if (first == PlainRun::Unreachable) {
    GTEST_SKIP() << "uid 65534 cannot reach the temporary folder " << dir_;
  }
  ASSERT_EQ(first, PlainRun::Done);
  EXPECT_EQ(ReadWholeFile(file), "short" + std::string(70000, 's'));
  // A text shorter than the old one is cut to its new length.
  ASSERT_EQ(AsPlainUser(
                Path("nest"),
                [&file] { ReplaceFileStreamed(file, [](const FileSink& write) { write("s"); }); }),
            PlainRun::Done);
  EXPECT_EQ(ReadWholeFile(file), "s");
  EXPECT_EQ(Entries(Path("nest")), 1u);
}

TEST_F(StreamedReplaceTest, FaultsCarryBasicErrorNumbers) {
  try {
    ReplaceFileStreamed(Path("no/such/dir/file"), [](const FileSink& write) { write("x"); });
    FAIL() << "no fault";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 53);
    EXPECT_EQ(fault.location, 0) << "the caller names the location";
  }
}

}  // namespace
