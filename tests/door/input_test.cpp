#include "door/input.h"

#include <random>
#include <string>

#include "door/screen_save.h"
#include "door/status_line.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

class GetInputTest : public DoorTest {
 protected:
  GetInputTest() { GiveCallerTime(clock); }
  // The game's line input: no limit, 180 seconds, yellow on blue, echoed.
  void LineInput() {
    ReadInput({.timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
  }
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
      {"control and drawing codes ignored", "a\x01\x1b\xC4\xB0\xDB\xffz\r", 0, 1, 1, "az",
       "az\r\n"},
      {"star kept without FOSSIL", "*\r", 0, 1, 1, "*", "*\r\n"},
      {"a burst past a full line rings once", "abcdef\r", 2, 0, 1, "ab", "ab\a\r\n"},
      {"key sequences are not typed", "a\x1b[A\x1b[1;5Db\x1bOC\x1b[24;80R\r", 0, 1, 1, "ab",
       "ab\r\n"},
      {"a key sequence is no key", "\x1b[Dy", 1, 1, 1, "y", "y\r\n"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteCaller(false, false);
    line.line.PurgeInput();
    line.Type(c.typed);
    ReadInput({.maxLen = c.maxLen,
               .timeout = 180,
               .echoFg = 14,
               .echoBg = 1,
               .autoReturn = c.autoReturn == 1,
               .echo = c.echo == 1});
    EXPECT_EQ(doorSession.input.lastInput, c.answer);
    EXPECT_EQ(Visible(Sent()), Visible(c.sent));
  }
}

// The code page's letters and symbols are typed; its shades, lines and blocks are not; a key
// the line could not give in CP437 (its kNotInCp437) rings the bell like a key a full line
// refuses, once for a burst.
// GetInput, the form by position, is ReadInput: the answer ends by itself at maxLen, and the keys
// are echoed, only at 1.
TEST_F(GetInputTest, TheFormByPositionIsReadInputWithTheSameOptions) {
  struct Case {
    int16_t autoReturn, echo;
    InputOptions named;
  };
  const Case cases[] = {
      {1,
       1,
       {.maxLen = 2, .timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true}},
      {2, -1, {.maxLen = 2, .timeout = 180, .echoFg = 14, .echoBg = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autoReturn);
    RemoteCaller(false, false);
    line.line.PurgeInput();
    line.Type("abc\r");
    GetInput(2, 180, 14, 1, c.autoReturn, "", 0, 0, 0, 0, c.echo);
    const std::string answer = doorSession.input.lastInput;
    const std::string sent = Sent();
    line.line.PurgeInput();
    line.Type("abc\r");
    ReadInput(c.named);
    EXPECT_EQ(doorSession.input.lastInput, answer);
    EXPECT_EQ(Visible(Sent()), Visible(sent));
  }
}

TEST_F(GetInputTest, CallerTypesTheCodePagesLettersAndIsToldOfTheRest) {
  const std::string sub(1, static_cast<char>(kNotInCp437));
  const TypingCase cases[] = {
      {"accents", "Jos\x82 M\x81ller\r", 0, 1, 1, "Jos\x82 M\x81ller", "Jos\x82 M\x81ller\r\n"},
      {"the typeable ends", "\x80\xAF\xE0\xFE\r", 0, 1, 1, "\x80\xAF\xE0\xFE",
       "\x80\xAF\xE0\xFE\r\n"},
      {"drawing codes and 255", "\xB0\xB3\xC4\xDF\xFF\r", 0, 1, 1, "", "\r\n"},
      {"a key the code page lacks", "a" + sub + "b\r", 0, 1, 1, "ab", "a\ab\r\n"},
      {"a burst of them rings once", sub + sub + sub + "\r", 0, 1, 1, "", "\a\r\n"},
      {"one as the only key", sub + "y", 1, 1, 1, "y", "\ay\r\n"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteCaller(false, false);
    line.line.PurgeInput();
    line.Type(c.typed);
    ReadInput({.maxLen = c.maxLen,
               .timeout = 180,
               .echoFg = 14,
               .echoBg = 1,
               .autoReturn = c.autoReturn == 1,
               .echo = c.echo == 1});
    EXPECT_EQ(doorSession.input.lastInput, c.answer);
    EXPECT_EQ(Visible(Sent()), Visible(c.sent));
  }
}

// The sysop's keyboard types what the caller's line does: the code page's letters, not its
// blocks, and a character it lacks rings the bell.
TEST_F(GetInputTest, TheSysopTypesTheCodePagesLettersAsTheCallerDoes) {
  RemoteCaller(false, false);
  keyboard.Press(0x82);
  keyboard.Press(0xB0);
  keyboard.Press(kNotInCp437);
  keyboard.Type("k\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "\x82k");
  EXPECT_EQ(Visible(Sent()), Visible("\x82\ak\r\n"));
}

TEST_F(GetInputTest, FossilModeDropsAReceivedStar) {
  RemoteCaller(false, false);
  doorSession.port.fossilMode = 1;
  line.Type("a*b\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "ab");
}

TEST_F(GetInputTest, EchoReachesBothScreensInTheEchoColours) {
  RemoteCaller(true, true);
  doorSession.cursor.row = 5;
  line.Type("hi\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "hi");
  // The second key is the key alone: the first left the cursor there in the echo colours.
  EXPECT_EQ(Visible(Sent()),
            Visible(Esc("[5;1f") + Esc("[0;30;40m") + Esc("[0m") +  // the empty prompt
                    Esc("[5;1f") + Esc("[1;33;44m") + "hi" + Esc("[0m") + "\r\n"));
  EXPECT_EQ(Row(5), "hi");
  EXPECT_EQ(console.At(5, 1).attr, 0x1E);
  EXPECT_EQ(doorSession.cursor.row, 6);
  EXPECT_EQ(doorSession.cursor.col, 1);
}

// The shorter echo leaves the caller's screen as the sysop's console, cell for cell: typing,
// erasing, a word wrapped past column 80, colour and no colour.
TEST_F(GetInputTest, TheCallersScreenAfterShortEchoesIsTheConsoles) {
  struct Case {
    const char* name;
    int16_t col;
    bool colour;
    std::string keys;
  } cases[] = {
      {"typing", 1, true, "hello there\r"},
      {"erasing and typing again", 1, true, "abc\b\bxy\b\b\b\bnew\r"},
      {"past column 80, wrapped", 60, true, "one two three four five six seven\r"},
      {"back over the wrap", 60, true, "one two three four five six\b\b\b\b\b\bz\r"},
      {"without colour", 1, false, "plain keys\b!\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    GiveCallerTime(clock);
    line.line = MemoryLine{};
    RemoteCaller(true, c.colour);
    console.Clear();
    doorSession.cursor = {5, c.col};
    line.Type(c.keys);
    LineInput();
    const std::string sent = Sent();
    LocalConsole caller;
    caller.Clear();
    caller.Write(sent);
    for (int r = 1; r <= 23; ++r) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(caller.At(r, col).ch, console.At(r, col).ch) << r << "," << col;
        // Without colour the console draws in its own white, the caller's terminal in its own.
        if (c.colour) {
          ASSERT_EQ(caller.At(r, col).attr, console.At(r, col).attr) << r << "," << col;
        }
      }
    }
  }
}

TEST_F(GetInputTest, LocalKeyWinsOverTheCallersCharacterOfTheSamePass) {
  RemoteCaller(false, false);
  line.Type("R");
  keyboard.Type("L");
  keyboard.PressAfter(1000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "L");
  EXPECT_EQ(Sent(), "L\r\n");
}

TEST_F(GetInputTest, WordWrapAtColumn79AndBackspaceBackAcrossIt) {
  RemoteCaller(true, true);
  doorSession.cursor.row = 4;
  const std::string first = std::string(70, 'x') + " ";
  line.Type(first + "abcdefgh");  // 'h' lands in column 79
  keyboard.PressAfter(1000, 'i');
  keyboard.PressAfter(2000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, first + "abcdefghi");
  EXPECT_EQ(Screen(4, 6), std::string(70, 'x') + "\nabcdefghi\n");
  EXPECT_EQ(console.At(5, 1).attr, 0x1E);

  // Backspacing over the moved word returns to the end of the row above.
  Sent();
  doorSession.cursor.row = 10;
  line.Type(first + "abcdefgh" + std::string(8, '\b'));
  keyboard.PressAfter(1000, 'Z');
  keyboard.PressAfter(2000, '\r');
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, first + "Z");
  EXPECT_EQ(Screen(10, 11), std::string(70, 'x') + " Z\n");
  EXPECT_NE(Sent().find(Esc("[10;72f") + Esc("[1;33;44m") + "Z"), std::string::npos);

  // A single word longer than the line is not wrapped.
  doorSession.cursor.row = 15;
  line.Type(std::string(85, 'w') + "\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, std::string(85, 'w'));
  EXPECT_EQ(Row(15), std::string(80, 'w'));
  EXPECT_EQ(Row(16), "");
}

TEST_F(GetInputTest, RefusedKeysRingOncePerArrival) {
  RemoteCaller(false, false);
  line.Type("abcd");  // a paste: one bell for the two refused
  line.TypeAfter(1000, "e");
  line.TypeAfter(2000, "f");
  line.TypeAfter(3000, "\r");
  ReadInput({.maxLen = 2, .timeout = 180, .echoFg = 14, .echoBg = 1, .echo = true});
  EXPECT_EQ(doorSession.input.lastInput, "ab");
  EXPECT_EQ(Sent(), "ab\a\a\a\r\n");
}

// "No limit" (a chat line) still stops where the screen does: 21 rows of 80, then the bell.
TEST_F(GetInputTest, AnUnlimitedLineStopsAtTheRowsItCanShow) {
  RemoteCaller(false, false);
  line.Type(std::string(5000, 'x'));
  line.TypeAfter(1000, "\r");
  ReadInput({.echoFg = 10, .autoReturn = true, .promptFg = 11});
  EXPECT_EQ(doorSession.input.lastInput, std::string(21 * 80, 'x'));
  EXPECT_EQ(Sent(), "\a\r\n");
}

TEST_F(GetInputTest, APauseMakesTheCallersEscapeALoneKey) {
  RemoteCaller(false, false);
  line.Type("\x1b");
  line.TypeAfter(1000, "[A\r");  // typed a second later: text, not a cursor key
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "[A");

  // The same bytes split in transit: a cursor key.
  line.Type("\x1b");
  line.TypeAfter(100, "[A\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "");
}

// The line starts at row 4, column 1: 78 characters fill columns 1 to 78.
TEST_F(GetInputTest, TypingAndBackspaceAroundColumn80OnBothScreens) {
  const std::string x78(78, 'x'), x79(79, 'x');
  const std::string yellow = Esc("[1;33;44m"), reset = Esc("[0m");
  struct Case {
    const char* name;
    std::string typed;
    std::string answer;
    std::string rows;  // rows 4 and 5 of the local screen
    std::string sent;  // what the caller's screen must have been told
  };
  const Case cases[] = {
      {"blank in column 79, Backspace, a letter", x78 + " \bL", x78 + "L", x78 + "L\n",
       // The blank's wrap is undone: the Backspace erases the blank, the letter takes its cell.
       Esc("[4;80f") + yellow + reset + "\b \b" + Esc("[4;79f") + yellow + "L" + reset + "\r\n"},
      {"blank in column 79, a letter, Backspace, a letter", x78 + " a\bb", x78 + " b", x78 + "\nb",
       // The letter echoed in column 80 is erased there before it moves down.
       Esc("[4;80f") + yellow + "b" + reset + Esc("[4;80f") + yellow + " " + reset + "\r\n" +
           Esc("[5;1f") + yellow + "b" + reset},
      {"a letter in column 80, Backspace", x79 + "y\bz", x79 + "z", x79 + "z\n",
       // A terminal's backspace from column 80 would land in 79.
       Esc("[4;80f") + " " + Esc("[4;80f") + Esc("[4;80f") + yellow + "z"},
      {"blank in column 80, Backspace", x79 + " \bz", x79 + "z", x79 + "z\n",
       Esc("[4;80f") + yellow + reset + Esc("[4;80f") + " " + Esc("[4;80f") + Esc("[4;80f") +
           yellow + "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteCaller(true, true);
    console.ClearRows(1, 23, 0x07);
    doorSession.cursor.row = 4;
    doorSession.cursor.col = 1;
    line.Type(c.typed + "\r");
    LineInput();
    EXPECT_EQ(doorSession.input.lastInput, c.answer);
    EXPECT_EQ(Screen(4, 5), c.rows);
    const std::string sent = Sent();
    EXPECT_NE(sent.find(c.sent), std::string::npos) << Visible(sent);
  }
}

// Random words and Backspaces around the wraps: a Backspace always takes the last character
// typed, and each character of the answer shows once, on both screens alike.
TEST_F(GetInputTest, BackspaceTakesTheLastCharacterAcrossWraps) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    RemoteCaller(true, true);
    console.ClearRows(1, 23, 0x07);
    doorSession.cursor.row = 1;
    doorSession.cursor.col = static_cast<int16_t>(1 + random() % 40);  // after a prompt
    std::string typed, expected;
    while (expected.size() < 500) {
      const size_t word = 1 + random() % 12;
      for (size_t i = 0; i < word; ++i) {
        typed += 'a' + static_cast<char>(random() % 26);
        expected += typed.back();
      }
      typed += ' ';
      expected += ' ';
      for (size_t back = random() % 4 == 0 ? random() % 15 : 0; back > 0; --back) {
        typed += '\b';
        if (!expected.empty()) expected.pop_back();
      }
    }
    line.Type(typed + "\r");
    ReadInput({.echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
    ASSERT_EQ(doorSession.input.lastInput, expected);
    std::string shown;
    for (char c : Screen(1, 23)) {
      if (c != ' ' && c != '\n') shown += c;
    }
    std::erase(expected, ' ');
    EXPECT_EQ(shown, expected);
    // The caller's screen, drawn from his bytes, is the same.
    LocalConsole caller;
    caller.Write(Sent());
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(caller.RowText(row), console.RowText(row)) << row;
  }
}

TEST_F(GetInputTest, TimeOutAfter180SecondsWithoutSpinning) {
  RemoteCaller(false, false);
  const int64_t start = clock.LocalMillis();
  line.TypeAfter(100000, "ab");  // typing does not extend the time-out
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "-1");
  EXPECT_EQ(clock.LocalMillis() - start, 181000);
  EXPECT_EQ(Sent(), "ab");  // no line end after a time-out
  // Woken only by the marks: 30-second refreshes, supervision, the key and the time-out.
  EXPECT_LE(clock.waits, 16);
}

TEST_F(GetInputTest, StatusRefreshEvery30SecondsKeepsTheTimesCurrent) {
  LocalSession();
  callerInfo.minutesAllowed = 60;
  callerInfo.loginMinute = 10 * 60;
  doorSession.timing.doorStartMinute = 10 * 60;
  keyboard.PressAt(clock.LocalMillis() + 125000, '\r');
  ReadInput({.echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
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
