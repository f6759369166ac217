#include "game/game_main.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/session.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "tests/support/game_fixture.h"

namespace {

// Keeps the sysop's screen each time the door brings it up to date: what was on view.
class ScreenLog final : public ConsoleRenderer {
 public:
  void Present(LocalConsole& console) override {
    std::string screen;
    for (int r = 1; r <= 25; ++r) screen += console.RowText(r) + "\n";
    if (shots.empty() || shots.back() != screen) shots.push_back(screen);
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
};

class GameMainTest : public GameTest {
 protected:
  GameMainTest() { Services().renderer = &screens; }
  ScreenLog screens;
};

TEST_F(GameMainTest, AReturningCallerIsWelcomedByHisUserName) {
  SeedPlayerFile();
  WrestlerRecord own = ReadRecord(1);
  own.OwnerName = "SysOp";
  own.WrestlerName = "Sysop Slammer";
  AppendRecord(own);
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

TEST_F(GameMainTest, AFileFaultEndsTheDoorThroughTheErrorReport) {
  // A directory where player.dat belongs: it cannot be opened as the wrestler file.
  ASSERT_EQ(mkdir("player.dat", 0755), 0);
  Answer("");
  Answer("");

  EXPECT_EQ(ExpectExit([] { GameMain("LOCAL"); }), kErrorExitCode);

  const std::string log = ReadWholeFile("LINTEL.ERR").value_or("");
  EXPECT_EQ(log.rfind("Lintel: ERROR #  75  in Line 100  ON ", 0), 0u) << log;
  EXPECT_NE(Screen().find("Path/File access error"), std::string::npos);
}

}  // namespace
