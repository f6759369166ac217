#include "door/prompts.h"

#include <string>

#include "platform/number_text.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

class PromptTest : public DoorTest {
 protected:
  PromptTest() {
    GiveCallerTime(clock);
    // What row 23 shows while the prompt waits.
    clock.inputReady = [this] {
      if (whileWaiting.empty()) {
        whileWaiting = Row(23);
        waitingScreen = console.Save();
      }
      return keyboard.Ready() || line.Ready();
    };
  }
  uint8_t WaitingAttr(int row, int col) const {
    return waitingScreen[(row - 1) * 80 + col - 1] >> 8;
  }
  std::string whileWaiting;
  SavedScreen waitingScreen{};
};

TEST_F(PromptTest, ContinuePromptForAnAnsiCallerKeepsThePosition) {
  for (int16_t row : {12, 23}) {
    SCOPED_TRACE(row);
    RemoteCaller(true, true);
    whileWaiting.clear();
    doorSession.cursor.row = row;
    doorSession.cursor.col = 7;
    line.TypeAfter(1000, "xyz\r");  // collected silently
    ContinuePrompt();
    EXPECT_EQ(whileWaiting, std::string(25, ' ') + " Press (ENTER) to Continue");  // centred
    EXPECT_EQ(WaitingAttr(23, 27), 0x0C);                                          // bright red
    EXPECT_EQ(WaitingAttr(23, 34), 0x8F);  // ENTER: blinking white
    EXPECT_EQ(Row(23), "");
    EXPECT_EQ(doorSession.input.lastInput, "xyz");
    EXPECT_EQ(doorSession.input.promptPending, 0);
    // At row 23 the line end of step 1 moved the output to column 1 before it was kept.
    EXPECT_EQ(doorSession.cursor.row, row);
    EXPECT_EQ(doorSession.cursor.col, row == 23 ? 1 : 7);
    const std::string sent = Sent();
    EXPECT_NE(sent.find(Esc("[23;26f") + Esc("[1;31;40m") + " Press (" + Esc("[0m") +
                        Esc("[1;37;40m") + Esc("[5;37;40m") + "ENTER"),
              std::string::npos)
        << Visible(sent);
    EXPECT_EQ(sent.find("xyz"), std::string::npos);
    EXPECT_EQ(sent.find("\r\n", sent.find("ENTER")), std::string::npos);  // no line end after
  }
}

TEST_F(PromptTest, ContinuePromptForAPlainCaller) {
  const std::string prompt = std::string(27, ' ') + " Press (ENTER) to Continue ";
  RemoteCaller(false, false);
  doorSession.cursor.row = 12;
  line.Type("\r");
  ContinuePrompt();
  EXPECT_EQ(Visible(Sent()), Visible("\r\n" + prompt));
  EXPECT_EQ(doorSession.cursor.row, 13);

  // At row 23 one NewLines; at the bottom row it sends its extra scrolling line end as well.
  doorSession.cursor.row = 23;
  console.PutText(23, 1, "last row", 0x07);
  line.Type("\r");
  ContinuePrompt();
  EXPECT_EQ(Visible(Sent()), Visible("\r\n\r\n" + prompt));
  EXPECT_EQ(Row(22), "last row");  // the local screen scrolled once
  EXPECT_EQ(Row(23), TrimRight(prompt));
}

TEST_F(PromptTest, ContinueOrExitPromptLeavesTheKey) {
  LocalSession();
  doorSession.cursor.row = 12;
  doorSession.cursor.col = 4;
  keyboard.PressAfter(1000, 'E');
  ContinueOrExitPrompt();
  EXPECT_EQ(doorSession.input.lastInput, "E");
  EXPECT_EQ(whileWaiting, std::string(18, ' ') + " Press (ENTER) to Continue or (E) to Exit");
  EXPECT_EQ(WaitingAttr(23, 28), 0x8F);  // ENTER
  EXPECT_EQ(Row(23), "");
  EXPECT_EQ(doorSession.cursor.row, 12);
  EXPECT_EQ(doorSession.cursor.col, 4);

  // For a remote caller the erase of row 23 (step 1) moves the output there first; a plain
  // caller gets no erase sequence, which his terminal would print.
  RemoteCaller(false, false);
  doorSession.cursor.row = 12;
  line.Type("\r");
  ContinueOrExitPrompt();
  EXPECT_EQ(doorSession.input.lastInput, "");
  EXPECT_EQ(Visible(Sent()),
            Visible(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit\r\n\r\n"));
}

}  // namespace
