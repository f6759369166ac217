#include "game/game_main.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "tests/support/drop_file_text.h"
#include "tests/support/game_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

// Keeps the sysop's screen each time the door brings it up to date: what was on view.
class ScreenLog final : public ConsoleRenderer {
 public:
  void Present(LocalConsole& console) override {
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += console.RowText(r) + "\n";
    if (shots.empty() || shots.back() != screen) {
      shots.push_back(screen);
      playerFileThere.push_back(FileExists("PLAYER.DAT"));
    }
    console.MarkDrawn();
  }
  void Suspend() override {}
  void Resume(LocalConsole& console) override { console.MarkDrawn(); }
  // The first screen shown at or after shot from that holds text, or -1.
  int Find(const std::string& text, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(shots.size()); ++i) {
      if (shots[i].find(text) != std::string::npos) return i;
    }
    return -1;
  }
  std::vector<std::string> shots;
  std::vector<bool> playerFileThere;  // when each screen was shown
};

class GameMainTest : public GameTest {
 protected:
  GameMainTest() { Services().renderer = &screens; }
  ScreenLog screens;
};

TEST_F(GameMainTest, AReturningCallerIsWelcomedByHisUserName) {
  AppendCallersWrestler("SysOp", "Sysop Slammer");
  // Title, box, welcome, the scoreboard question answered no, then quit: each key comes ten
  // seconds after the last, so the door has waited (and shown its screen) before every one.
  int64_t at = 0;
  for (char key : {'\r', '\r', '\r', 'n', '3'}) keyboard.PressAfter(at += 10000, key);

  EXPECT_EQ(ExpectExit([] { GameMain("LOCAL"); }), 0);

  const int detecting = screens.Find("Detecting Graphics..");
  const int title = screens.Find(" Quillmoor's Tanglemat Version 1.0", detecting);
  const int box = screens.Find(" BBS   : Local", title);
  const int welcome = screens.Find(" Welcome Back SysOp !", box);
  const int question = screens.Find("Current Win / Loss Scoreboard (Y/N):", welcome);
  const int menu = screens.Find("MAIN MENU", question);
  EXPECT_GE(detecting, 0);
  EXPECT_GT(title, detecting);
  EXPECT_GT(box, title);
  EXPECT_GT(welcome, box);
  EXPECT_GT(question, welcome);
  EXPECT_GT(menu, question);
  EXPECT_EQ(PlayerFile().size(), 540u) << "nothing written for a caller who only looked";
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
}

TEST_F(GameMainTest, TheSysopSeesTheSeedingNoticeWhileTheFileIsMade) {
  keyboard.PressAfter(10000, '\r');  // the title
  keyboard.PressAfter(20000, '\r');  // the box; then the new caller's wrestler is asked for
  try {
    GameMain("LOCAL");
  } catch (const OutOfKeys&) {
  }
  const int box = screens.Find(" BBS   : Local");
  const int notice = screens.Find("Initializing Artificial Intelligent Wrestlers...", box);
  const int creation = screens.Find("call Yourself?", notice);
  ASSERT_GT(notice, box);
  EXPECT_GT(creation, notice);
  EXPECT_FALSE(screens.playerFileThere[static_cast<size_t>(notice)]) << "shown before seeding";
  EXPECT_EQ(PlayerFile().size(), 360u);
}

TEST_F(GameMainTest, QuittingKeepsTheCallersTerminalInTheDropFile) {
  // TRIBBS.SYS line 6 says whether the caller has ANSI; the quit's plain goodbye must not turn
  // it off for the board.
  for (const char* ansi : {"Y", "N"}) {
    SCOPED_TRACE(ansi);
    ResetDoorState();
    ResetGameState();
    std::filesystem::remove("player.dat");
    Sent();
    ReplaceFileContents("door.cfg", "TRIBBS.SYS\r\nNight Owl\r\nSam\r\nSysop\r\n");
    const std::vector<std::string> tribbs = {
        "17", "JOHN SMITH", "SECRET", "110",  "N",    "", "45", "",          "",
        "",   "1",          "1",      "2400", "2400", "", "N",  "Night Owl", "Sam Sysop"};
    std::string text;
    for (size_t n = 0; n < tribbs.size(); ++n) text += (n == 5 ? ansi : tribbs[n]) + "\r\n";
    ReplaceFileContents("TRIBBS.SYS", text);
    AppendCallersWrestler("JOHN SMITH");
    int64_t at = 0;
    for (char key : {'\r', '\r', '\r', 'n', '3'}) keyboard.PressAfter(at += 10000, key);

    EXPECT_EQ(ExpectExit([] { GameMain("door.cfg"); }), 0);

    const std::vector<std::string> back = CrLfLines(ReadWholeFile("TRIBBS.SYS").value_or(""));
    ASSERT_EQ(back.size(), 18u);
    EXPECT_EQ(back[5], ansi);
    const std::string sent = Sent();
    const size_t goodbye = sent.rfind("Thank you for using");
    ASSERT_NE(goodbye, std::string::npos);
    EXPECT_EQ(sent.find('\x1b', goodbye), std::string::npos) << "the goodbye is plain";
  }
}

TEST_F(GameMainTest, APlainCallerGetsTheTitleBoxRowByRowWithItsLines) {
  ReplaceFileContents("door.cfg", "DOOR.SYS\r\nNight Owl\r\nSam\r\nSysop\r\n");
  ReplaceFileContents("DOOR.SYS", DoorSysText("COM1:", "JOHN SMITH"));
  ReplaceFileContents("open.asc", "Welcome to the ring\r\n");
  AppendCallersWrestler("JOHN SMITH");
  int64_t at = 0;
  for (char key : {'\r', '\r', '\r', 'n', '3'}) keyboard.PressAfter(at += 10000, key);

  EXPECT_EQ(ExpectExit([] { GameMain("door.cfg"); }), 0);

  const std::string sent = Sent();
  // Before detection the caller's character set is unknown: an ASCII stand-in for the block.
  EXPECT_EQ(sent.rfind("\f*Detecting Graphics..\r\n\x1b[6n", 0), 0u) << Visible(sent.substr(0, 40));
  const int detecting = screens.Find("Detecting Graphics..");
  ASSERT_GE(detecting, 0);
  EXPECT_EQ(screens.shots[detecting].rfind("\xFE"
                                           "Detecting Graphics..",
                                           0),
            0u)
      << "the sysop's console keeps CP437's block";
  const size_t title = sent.find(" Quillmoor's Tanglemat Version 1.0");
  ASSERT_NE(title, std::string::npos);
  EXPECT_EQ(sent.find('\x1b', title), std::string::npos) << "no ANSI for a plain caller";
  const std::string pad(9, ' ');
  const auto inside = [&](const std::string& text) {
    return pad + "\xB3" + text + std::string(59 - text.size(), ' ') + "\xB3\r\n";
  };
  std::string box = "Welcome to the ring" + std::string(1, '\0') + "\r\n\r\n" +
                    std::string(27, ' ') + " Press (ENTER) to Continue \r\n" + pad + "\xDA" +
                    std::string(59, '\xC4') + "\xBF\r\n";
  for (int r = 11; r <= 19; ++r) {
    box += inside(r == 15 ? "     BBS   : Night Owl" : r == 16 ? "     SysOp : Sam Sysop" : "");
  }
  box += pad + "\xC0" + std::string(59, '\xC4') + "\xD9\r\n\r\n" + std::string(27, ' ') +
         " Press (ENTER) to Continue ";
  EXPECT_NE(sent.find(box, title), std::string::npos) << Visible(sent.substr(title, 2000));
}

TEST_F(GameMainTest, AFileFaultEndsTheDoorThroughTheErrorReport) {
  // Something other than a file where player.dat belongs: it cannot be the wrestler file, and
  // it is neither waited on (a FIFO) nor read without end (a device).
  const struct {
    const char* name;
    std::function<void()> make;
  } kinds[] = {
      {"a directory", [] { ASSERT_EQ(mkdir("player.dat", 0755), 0); }},
      {"a FIFO", [] { ASSERT_EQ(mkfifo("player.dat", 0644), 0); }},
      {"a character device", [] { ASSERT_EQ(symlink("/dev/zero", "player.dat"), 0); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ResetDoorState();
    std::filesystem::remove("LINTEL.ERR");
    kind.make();
    Answer("");
    Answer("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExpectExit([] { GameMain("LOCAL"); }), kErrorExitCode);
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string log = ReadWholeFile("LINTEL.ERR").value_or("");
    EXPECT_EQ(log.rfind("Lintel: ERROR #  75  in Line 100  ON ", 0), 0u) << log;
    EXPECT_NE(Screen().find("Path/File access error"), std::string::npos);
    EXPECT_EQ(err.rfind(std::string("tanglemat: player.dat: ") + kind.name +
                            ", where a regular file belongs\nLintel: ERROR #  75  in Line 100 ",
                        0),
              0u)
        << err;
    std::filesystem::remove("player.dat");
  }
}

// A first run as root left player.dat root's: the next caller, under the door's own user, must
// not see a screen (nor type a wrestler) before the door ends, and the sysop is told the file,
// its owner and the mend.
TEST_F(GameMainTest, ARootOwnedPlayerFileEndsTheDoorBeforeTheFirstScreen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file root's and run as another";
  constexpr uid_t kNobody = 65534;
  ReplaceFileContents("door.cfg", "DOOR.SYS\r\nNight Owl\r\nSam\r\nSysop\r\n");
  ReplaceFileContents("DOOR.SYS", DoorSysText("COM1:", "JOHN SMITH"));
  SeedPlayerFile();  // root's, 0644
  ASSERT_EQ(chown(tempDir.c_str(), kNobody, kNobody), 0);
  Answer("");
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(97);
    if (freopen("stderr.txt", "w", stderr) == nullptr) _exit(98);
    const int code = ExpectExit([] { GameMain("door.cfg"); });
    ReplaceFileContents("sent.txt", Sent());
    ReplaceFileContents("screens.txt", std::to_string(screens.Find("Quillmoor's Tanglemat")) + " " +
                                           std::to_string(screens.Find("Detecting Graphics")));
    std::fflush(stderr);  // a file's stream is buffered, and _exit flushes nothing
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kErrorExitCode);
  EXPECT_EQ(ReadWholeFile("sent.txt").value_or("<missing>"), "") << "the caller got nothing";
  EXPECT_EQ(ReadWholeFile("screens.txt").value_or(""), "-1 -1") << "no screen of the game";
  const std::string said = ReadWholeFile("stderr.txt").value_or("");
  EXPECT_NE(said.find(tempDir + "/player.dat belongs to root, and "), std::string::npos) << said;
  EXPECT_NE(said.find("; mend it with: chown "), std::string::npos) << said;
}

}  // namespace
