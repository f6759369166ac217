/*
 * Checks the file helpers on a real temporary folder made for each test: name lookup that ignores
 * case, whole, limited and partial reads, replacement, appending, and the BASIC error numbers that
 * faults carry. The usual pattern is to lay out files with Make, call a helper with another
 * spelling of the path, and then look at the disk under the spelling that was there before. A
 * missing file reads as nullopt, whereas a refused one throws FileFault. Some tests change modes
 * or the current directory and put them back before the fixture removes the folder.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "files-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~FilesTest() override {
    // With an error_code remove_all reports instead of throwing; an exception leaving a destructor
    // would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
  void Make(const std::string& relative, const std::string& bytes) const {
    // An ofstream makes no folders, so the parents come first. For a plain name the parent is dir_
    // itself, which already exists, and that is no error.
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::ofstream(Path(relative), std::ios::binary) << bytes;
  }

  // A set, because a directory lists its entries in no fixed order.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string dir_;
};

// The number of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child remains a zombie and its number still counts as a
  // process in use.
  waitpid(child, nullptr, 0);
  return child;
}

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

  // Two spellings in one folder: the lower-case one is taken, whatever the folder's order.
  Make("Boards/Node1/Game.Cfg", "mixed");
  // This needs a file system that tells case apart; on another it would overwrite Game.Cfg instead
  // of adding a second file.
  Make("Boards/Node1/game.cfg", "lower");
  EXPECT_EQ(ResolvePath(Path("BOARDS/NODE1/GAME.CFG")), Path("Boards/Node1/game.cfg"));

  EXPECT_TRUE(FileExists(Path("BOARDS/node1/door.SYS")));
  EXPECT_FALSE(FileExists(Path("boards/node1")));  // a directory is not a file
  EXPECT_FALSE(FileExists(Path("boards/node1/nothing")));
  EXPECT_EQ(ReadWholeFile(Path("boards/NODE1/door.sys")), "x");
  // Absence is an answer, not a fault: nullopt, where an empty file would give "".
  EXPECT_EQ(ReadWholeFile(Path("boards/NODE1/nothing")), std::nullopt);
}

TEST_F(FilesTest, RelativePathsResolveInTheCurrentDirectory) {
  Make("Player.Dat", "abc");
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  const std::string old = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  // The answer stays relative: only the spelling is changed, no folder is put in front.
  EXPECT_EQ(ResolvePath("PLAYER.DAT"), "Player.Dat");
  EXPECT_EQ(ReadWholeFile("player.dat"), "abc");
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(FilesTest, ReplaceFileContentsKeepsTheModeAndLeavesNoTemporary) {
  Make("DOOR.SYS", "old contents");
  ASSERT_EQ(chmod(Path("DOOR.SYS").c_str(), 0640), 0);
  // The length 9 is 3 + 1 + 5: the zero byte in the middle counts, and must not end the contents.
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
  // Mode 0555 still lets the folder be listed, so door.sys can be matched to DOOR.SYS, but no
  // temporary can be created beside it.
  ASSERT_EQ(chmod(Path("nest").c_str(), 0555), 0);
  ReplaceFileContents(Path("nest/door.sys"), "short");
  EXPECT_EQ(ReadWholeFile(Path("nest/DOOR.SYS")), "short");
  // A file that must be the old one or the new one is not rewritten in place.
  EXPECT_THROW(ReplaceFileStreamed(
                   Path("nest/door.sys"), [](const FileSink& write) { write("other"); },
                   Durability::Synced, WhenFolderClosed::Fail),
               FileFault);
  EXPECT_EQ(ReadWholeFile(Path("nest/DOOR.SYS")), "short");
  // Without write permission on the folder the destructor could not remove the file in it.
  ASSERT_EQ(chmod(Path("nest").c_str(), 0755), 0);
}

TEST_F(FilesTest, OnlyRegularFilesAreReadAndNoneBlocks) {
  // A FIFO with no writer would hold a plain open() for ever; a device would be read without end.
  ASSERT_EQ(mkfifo(Path("DOOR.SYS").c_str(), 0644), 0);
  std::filesystem::create_directory(Path("folder"));
  struct Case {
    std::string path, kind;
  };
  const Case cases[] = {
      {Path("door.sys"), "a FIFO"},
      {Path("FOLDER"), "a directory"},
      {"/dev/zero", "a character device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The unary plus turns each lambda into a plain function pointer. Three closures have three
    // different types, and the braced list needs a single one.
    for (const auto& read : {+[](const std::string& p) { return ReadWholeFile(p); },
                             +[](const std::string& p) { return ReadWholeFile(p, 1 << 20); },
                             +[](const std::string& p) { return ReadFileStart(p, 100); }}) {
      try {
        read(c.path);
        // Not FAIL(), which would leave the test and skip the remaining readers and paths.
        ADD_FAILURE() << "read";
      } catch (const FileFault& fault) {
        EXPECT_EQ(fault.errorNumber, 75);
        const std::string what = fault.what();
        // The message names the file as found on disk: DOOR.SYS, although door.sys was asked for.
        EXPECT_NE(what.find(ResolvePath(c.path)), std::string::npos) << what;
        EXPECT_NE(what.find(c.kind), std::string::npos) << what;
      }
    }
  }
  // Writing in place does not wait for a reader of the FIFO either.
  EXPECT_THROW(WriteFileAt(Path("DOOR.SYS"), 0, "x"), FileFault);
}

TEST_F(FilesTest, SizeLimitRefusesOrCutsALargerFile) {
  Make("CONFIG", std::string(1000, 'a'));
  // The limit is inclusive: 1000 bytes pass a limit of 1000, and the same file is refused at 999
  // below.
  EXPECT_EQ(ReadWholeFile(Path("config"), 1000)->size(), 1000u);
  EXPECT_EQ(ReadWholeFile(Path("config"))->size(), 1000u);
  EXPECT_EQ(ReadFileStart(Path("config"), 10), std::string(10, 'a'));
  // For ReadFileStart the number is only a maximum, so a shorter file comes back whole and without
  // a fault.
  EXPECT_EQ(ReadFileStart(Path("config"), 5000)->size(), 1000u);
  try {
    ReadWholeFile(Path("config"), 999);
    FAIL() << "read over the limit";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 14);
    const std::string what = fault.what();
    EXPECT_NE(what.find(Path("CONFIG")), std::string::npos) << what;
    EXPECT_NE(what.find("999"), std::string::npos) << what;
  }
  EXPECT_EQ(ReadWholeFile(Path("missing"), 999), std::nullopt);
}

TEST_F(FilesTest, TemporariesOfEndedWritersOfThisHostAreRemovedOnTheNextWrite) {
  const std::string dead = std::to_string(EndedProcess());
  // The parent serves as the writer that is still running: a live process other than this one.
  const std::string alive = std::to_string(getppid());
  const std::string here = "DOOR.SYS.tmp" + ThisHostName() + ".";
  // Another machine sharing the folder: its process numbers mean nothing here, the live
  // writer's and the dead one's alike.
  const std::string elsewhere = "DOOR.SYS.tmp" + ThisHostName() + "-other.";
  // With a host called "bbs" and a dead process 4321, the first name is DOOR.SYS.tmpbbs.4321. Of
  // these eight leftovers two must go: the dead writer's, and the one bearing this process's own
  // number, which is not kept although the process lives.
  for (const std::string& name :
       {here + dead, here + alive, here + std::to_string(getpid()), elsewhere + dead,
        elsewhere + "1", "DOOR.SYS.tmp" + dead, std::string("DOOR.SYS.tmpold"),
        "SCORES.FMT.tmp" + ThisHostName() + "." + dead}) {
    Make(name, "half a file");
  }
  Make("DOOR.SYS", "old");
  ReplaceFileContents(Path("door.sys"), "new");
  EXPECT_EQ(ReadWholeFile(Path("DOOR.SYS")), "new");
  // Another node's door still writing keeps its file; names that are not ours stay too (the
  // older form without a host cannot say whose it is).
  const std::set<std::string> expected = {"DOOR.SYS",
                                          here + alive,
                                          elsewhere + dead,
                                          elsewhere + "1",
                                          "DOOR.SYS.tmp" + dead,
                                          "DOOR.SYS.tmpold",
                                          "SCORES.FMT.tmp" + ThisHostName() + "." + dead};
  // Comparing the full listing catches both a file wrongly removed and a new temporary left
  // behind.
  EXPECT_EQ(Entries(), expected);
}

TEST_F(FilesTest, ReplacingThroughASymbolicLinkReplacesTheFileItNames) {
  Make("board/DOOR.SYS", "old");
  std::filesystem::create_directories(Path("door"));
  // A chain: an absolute link to a relative one.
  std::filesystem::create_symlink("../board/DOOR.SYS", Path("door/relative"));
  // A relative link is read from the folder it lies in, so door/relative leads to
  // door/../board/DOOR.SYS, which is board/DOOR.SYS.
  std::filesystem::create_symlink(Path("door/relative"), Path("door/DOOR.SYS"));
  ReplaceFileContents(Path("door/DOOR.SYS"), "new");
  // Renaming a new file onto the given path would turn the link into a regular file and leave the
  // board's copy old. The temporary therefore has to be renamed over the final target.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("door/DOOR.SYS")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("door/relative")));
  EXPECT_EQ(ReadWholeFile(Path("board/DOOR.SYS")), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("board")),
                          std::filesystem::directory_iterator()),
            1);  // no temporary left in the board's folder
  // A link to a missing file makes that file.
  std::filesystem::create_symlink("../board/NEW.SYS", Path("door/NEW.SYS"));
  // The link exists but its target does not, so the path must be followed by reading the links,
  // not by asking for an existing file.
  ReplaceFileContents(Path("door/NEW.SYS"), "made");
  EXPECT_EQ(ReadWholeFile(Path("board/NEW.SYS")), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("door/NEW.SYS")));
}

TEST_F(FilesTest, FaultsCarryBasicErrorNumbers) {
  try {
    ReplaceFileContents(Path("no/such/dir/file"), "x");
    FAIL() << "no fault";
  } catch (const FileFault& fault) {
    // A missing folder on the way gives the same number as a missing file, the one ENOENT maps to
    // below.
    EXPECT_EQ(fault.errorNumber, 53);
  }
  EXPECT_EQ(ErrorNumberFromErrno(ENOENT), 53);
  EXPECT_EQ(ErrorNumberFromErrno(ENOSPC), 61);
  EXPECT_EQ(ErrorNumberFromErrno(EACCES), 70);
  EXPECT_EQ(ErrorNumberFromErrno(EIO), 57);

  AppendToFile(Path("LINTEL.ERR"), "one\r\n");
  // The first append made the file; this one must find it under its other spelling, or a second
  // file would appear and the read would return one line.
  AppendToFile(Path("lintel.err"), "two\r\n");
  EXPECT_EQ(ReadWholeFile(Path("LINTEL.ERR")), "one\r\ntwo\r\n");
}

}  // namespace
