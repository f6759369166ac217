#include "door/input.h"

#include <string>

#include "door/status_line.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

class GetInputTest : public DoorTest {
 protected:
  GetInputTest() { GiveCallerTime(clock); }
  // The game's line input: no limit, 180 seconds, yellow on blue, echoed.
  void LineInput() { GetInput(0, 180, 14, 1, 1, "", 0, 0, 0, 0, 1); }
};

struct TypingCase {
  const char* name;
  std::string typed;  // by the caller
  int16_t maxLen, autoReturn, echo;
  std::string answer;
  std::string sent;  // plain caller: no positioning, so the bytes are the echo itself
};

TEST_F(GetInputTest, CallerTypingForAPlainCaller) {
  const TypingCase cases[] = {
      {"typing", "abc\r", 0, 1, 1, "abc", "abc\r\n"},
      {"backspace", "ab\b\bc\r", 0, 1, 1, "c", "ab\b \b\b \bc\r\n"},
      {"backspace on an empty line", "\b\r", 0, 1, 1, "", "\r\n"},
      {"full line rings the bell", "abc\r", 2, 0, 1, "ab", "ab\a\r\n"},
      {"autoReturn at maxLen", "abc", 2, 1, 1, "ab", "ab\r\n"},
      {"key input", "y", 1, 1, 1, "y", "y\r\n"},
      {"no echo", "secret\r", 80, 0, 0, "secret", "\r\n"},
      {"control and high codes ignored", "a\x01\x1b\x80\xffz\r", 0, 1, 1, "az", "az\r\n"},
      {"star kept without FOSSIL", "*\r", 0, 1, 1, "*", "*\r\n"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteCaller(false, false);
    line.line.PurgeInput();
    line.Type(c.typed);
    GetInput(c.maxLen, 180, 14, 1, c.autoReturn, "", 0, 0, 0, 0, c.echo);
    EXPECT_EQ(doorSession.lastInput, c.answer);
    EXPECT_EQ(Visible(Sent()), Visible(c.sent));
  }
}

TEST_F(GetInputTest, FossilModeDropsAReceivedStar) {
  RemoteCaller(false, false);
  doorSession.fossilMode = 1;
  line.Type("a*b\r");
  LineInput();
  EXPECT_EQ(doorSession.lastInput, "ab");
}

TEST_F(GetInputTest, EchoReachesBothScreensInTheEchoColours) {
  RemoteCaller(true, true);
  doorSession.cursorRow = 5;
  line.Type("hi\r");
  LineInput();
  EXPECT_EQ(doorSession.lastInput, "hi");
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[5;1f") + Esc("[0;30;40m") + Esc("[0m") +  // the empty prompt
                    Esc("[5;1f") + Esc("[1;33;44m") + "h" + Esc("[0m") + Esc("[5;2f") +
                    Esc("[1;33;44m") + "i" + Esc("[0m") + "\r\n"));
  EXPECT_EQ(Row(5), "hi");
  EXPECT_EQ(console.At(5, 1).attr, 0x1E);
  EXPECT_EQ(doorSession.cursorRow, 6);
  EXPECT_EQ(doorSession.cursorCol, 1);
}

TEST_F(GetInputTest, LocalKeyWinsOverTheCallersCharacterOfTheSamePass) {
  RemoteCaller(false, false);
  line.Type("R");
  keyboard.Type("L");
  keyboard.PressAfter(1000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.lastInput, "L");
  EXPECT_EQ(Sent(), "L\r\n");
}

TEST_F(GetInputTest, WordWrapAtColumn79AndBackspaceBackAcrossIt) {
  RemoteCaller(true, true);
  doorSession.cursorRow = 4;
  const std::string first = std::string(70, 'x') + " ";
  line.Type(first + "abcdefgh");  // 'h' lands in column 79
  keyboard.PressAfter(1000, 'i');
  keyboard.PressAfter(2000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.lastInput, first + "abcdefghi");
  EXPECT_EQ(Screen(4, 6), std::string(70, 'x') + "\nabcdefghi\n");
  EXPECT_EQ(console.At(5, 1).attr, 0x1E);

  // Backspacing over the moved word returns to the end of the row above.
  Sent();
  doorSession.cursorRow = 10;
  line.Type(first + "abcdefgh" + std::string(8, '\b'));
  keyboard.PressAfter(1000, 'Z');
  keyboard.PressAfter(2000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.lastInput, first + "Z");
  EXPECT_EQ(Screen(10, 11), std::string(70, 'x') + " Z\n");
  EXPECT_NE(Sent().find(Esc("[10;72f") + Esc("[1;33;44m") + "Z"), std::string::npos);

  // A single word longer than the line is not wrapped.
  doorSession.cursorRow = 15;
  line.Type(std::string(85, 'w') + "\r");
  LineInput();
  EXPECT_EQ(doorSession.lastInput, std::string(85, 'w'));
  EXPECT_EQ(Row(15), std::string(80, 'w'));
  EXPECT_EQ(Row(16), "");
}

TEST_F(GetInputTest, TimeOutAfter180SecondsWithoutSpinning) {
  RemoteCaller(false, false);
  const int64_t start = clock.LocalMillis();
  line.TypeAfter(100000, "ab");  // typing does not extend the time-out
  LineInput();
  EXPECT_EQ(doorSession.lastInput, "-1");
  EXPECT_EQ(clock.LocalMillis() - start, 181000);
  EXPECT_EQ(Sent(), "ab");  // no line end after a time-out
  // Woken only by the marks: 30-second refreshes, supervision, the key and the time-out.
  EXPECT_LE(clock.waits, 16);
}

TEST_F(GetInputTest, StatusRefreshEvery30SecondsKeepsTheTimesCurrent) {
  LocalSession();
  callerInfo.minutesAllowed = 60;
  callerInfo.loginMinute = 10 * 60;
  doorSession.doorStartMinute = 10 * 60;
  keyboard.PressAt(clock.LocalMillis() + 125000, '\r');
  GetInput(0, 0, 14, 1, 1, "", 0, 0, 0, 0, 1);
  EXPECT_EQ(callerInfo.minutesUsed, 2);  // drawn at 10:02:00
  EXPECT_EQ(callerInfo.minutesLeft, 58);
}

TEST_F(GetInputTest, ScreenSaveAndRestoreRebuildTheCallersScreen) {
  RemoteCaller(true, true);
  console.PutText(2, 1, "ab", 0x1E);
  console.PutText(2, 3, "c", 0x8C);
  SavedScreen saved;
  SCRSAVE(saved, 0, 1);
  EXPECT_EQ(saved[80], 'a' | 0x1E << 8);
  console.Clear();
  Sent();
  RestoreScreen(saved);
  EXPECT_EQ(Row(2), "abc");
  EXPECT_EQ(console.At(2, 3).attr, 0x8C);
  EXPECT_EQ(console.At(2, 1).attr, 0x1E);
  const std::string sent = Sent();
  // Row 2 starts with a run in row 1's colours, then "a" alone, "b", and "c" blinking red.
  EXPECT_NE(sent.find(Esc("[2;1f") + Esc("[1;33;44m") + "a" + Esc("[0m") + Esc("[2;2f") +
                      Esc("[1;33;44m") + "b"),
            std::string::npos)
      << Visible(sent);
  EXPECT_NE(sent.find(Esc("[1;31;40m") + Esc("[5;31;40m") + "c"), std::string::npos)
      << Visible(sent);
}

}  // namespace
