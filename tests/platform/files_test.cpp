#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~FilesTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  void Make(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  std::string dir_;
};

TEST_F(FilesTest, ResolvePathMatchesEachComponentIgnoringCase) {
  Make("Boards/Node1/DOOR.SYS", "x");
  struct Case {
    std::string given, resolved;
  };
  const Case cases[] = {
      {"boards/node1/door.sys", "Boards/Node1/DOOR.SYS"},
      {"BOARDS\\NODE1\\Door.Sys", "Boards/Node1/DOOR.SYS"},    // DOS separators
      {"Boards/Node1/DOOR.SYS", "Boards/Node1/DOOR.SYS"},      // exact spelling
      {"boards/node1/new.dat", "Boards/Node1/new.dat"},        // a file about to be created
      {"boards/missing/door.sys", "Boards/missing/door.sys"},  // no match below a miss
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(Path(c.given)), Path(c.resolved)) << c.given;

  EXPECT_TRUE(FileExists(Path("BOARDS/node1/door.SYS")));
  EXPECT_FALSE(FileExists(Path("boards/node1")));  // a directory is not a file
  EXPECT_FALSE(FileExists(Path("boards/node1/nothing")));
  EXPECT_EQ(ReadWholeFile(Path("boards/NODE1/door.sys")), "x");
  EXPECT_EQ(ReadWholeFile(Path("boards/NODE1/nothing")), std::nullopt);
}

TEST_F(FilesTest, RelativePathsResolveInTheCurrentDirectory) {
  Make("Player.Dat", "abc");
  const std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(ResolvePath("PLAYER.DAT"), "Player.Dat");
  EXPECT_EQ(ReadWholeFile("player.dat"), "abc");
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(FilesTest, ReplaceFileContentsKeepsTheModeAndLeavesNoTemporary) {
  Make("DOOR.SYS", "old contents");
  ASSERT_EQ(chmod(Path("DOOR.SYS").c_str(), 0640), 0);
  ReplaceFileContents(Path("door.sys"), std::string("new\0bytes", 9));
  EXPECT_EQ(ReadWholeFile(Path("DOOR.SYS")), std::string("new\0bytes", 9));
  struct stat st {};
  ASSERT_EQ(stat(Path("DOOR.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(std::filesystem::exists(Path("door.sys")));  // the existing spelling was kept
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);

  ReplaceFileContents(Path("fresh.txt"), "made");
  EXPECT_EQ(ReadWholeFile(Path("fresh.txt")), "made");
}

TEST_F(FilesTest, ReplaceFileContentsRewritesInPlaceWhenTheFolderIsClosed) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  Make("nest/DOOR.SYS", "a longer old text");
  ASSERT_EQ(chmod(Path("nest").c_str(), 0555), 0);
  ReplaceFileContents(Path("nest/door.sys"), "short");
  EXPECT_EQ(ReadWholeFile(Path("nest/DOOR.SYS")), "short");
  ASSERT_EQ(chmod(Path("nest").c_str(), 0755), 0);
}

TEST_F(FilesTest, FaultsCarryBasicErrorNumbers) {
  try {
    ReplaceFileContents(Path("no/such/dir/file"), "x");
    FAIL() << "no fault";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 53);
  }
  EXPECT_EQ(ErrorNumberFromErrno(ENOENT), 53);
  EXPECT_EQ(ErrorNumberFromErrno(ENOSPC), 61);
  EXPECT_EQ(ErrorNumberFromErrno(EACCES), 70);
  EXPECT_EQ(ErrorNumberFromErrno(EIO), 57);

  AppendToFile(Path("LINTEL.ERR"), "one\r\n");
  AppendToFile(Path("lintel.err"), "two\r\n");
  EXPECT_EQ(ReadWholeFile(Path("LINTEL.ERR")), "one\r\ntwo\r\n");
}

}  // namespace
