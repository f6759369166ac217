/*
 * Presses the sysop's keys while a line input or a continue prompt is waiting, and checks both
 * their effect and that the interrupted input goes on unharmed. Keys are queued on the keyboard
 * for the sysop and on the line for the caller, some at set times, before the blocking read
 * starts. The read handles the special keys on the way and ends at Return, leaving its answer in
 * doorSession.input.lastInput. Chat and shell take over the screen in the middle of a read, so
 * those tests also check that the picture and the half-typed text return.
 */
#include <functional>
#include <initializer_list>
#include <string>

#include "door/display.h"
#include "door/input.h"
#include "door/prompts.h"
#include "platform/key_codes.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

class SysopKeyTest : public DoorTest {
 protected:
  SysopKeyTest() {
    GiveCallerTime(clock);
    RemoteCaller(true, true);
    doorSession.cursor.row = 5;
  }
  // This returns only when the input is finished, so a test must have queued a Return, or a key
  // that ends the session, beforehand.
  void LineInput() {
    ReadInput({.timeout = 180, .echoFg = 14, .echoBg = 1, .autoReturn = true, .echo = true});
  }
  int64_t At(int64_t millis) const { return start + millis; }
  // Taken from the base fixture's clock before the constructor body runs. It stands for 10:00, so
  // At(7 * 60000) is 10:07.
  const int64_t start = clock.LocalMillis();
};

struct FieldCase {
  const char* name;
  int key;
  // A function rather than a stored value, so that the same global field can be read both before
  // and after the key.
  std::function<int()> field;
  int change;  // after one press
};

TEST_F(SysopKeyTest, EachKeyChangesItsField) {
  const FieldCase cases[] = {
      {"up: 5 more minutes", kKeyUp, [] { return doorSession.timing.sysopTimeAdjust; }, -5},
      {"down: 5 minutes less", kKeyDown, [] { return doorSession.timing.sysopTimeAdjust; }, 5},
      {"left: level down", kKeyLeft, [] { return callerInfo.securityLevel; }, -1},
      {"right: level up", kKeyRight, [] { return callerInfo.securityLevel; }, 1},
      {"F3: printer", kKeyF3, [] { return callerInfo.printerOn; }, -1},
      {"F4: page bell", kKeyF4, [] { return callerInfo.pageBell; }, -1},
      {"F7: alarm", kKeyF7, [] { return callerInfo.callerAlarm; }, -1},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one session, so each is measured against the value just before its key. Up
    // leaves the adjustment at -5, for example, and Down then brings it back to 0, a change of 5.
    const int before = c.field();
    keyboard.Press(c.key);
    keyboard.Type("a\r");
    LineInput();
    EXPECT_EQ(c.field() - before, c.change);
    EXPECT_EQ(doorSession.input.lastInput, "a");  // the key is not part of the answer
  }
  keyboard.Press(kKeyHome);
  keyboard.Type("\r");
  LineInput();
  EXPECT_EQ(doorSession.terminal.statusHelp, 1);  // the help line
  // The toggles go back on a second press.
  keyboard.Press(kKeyF3);
  keyboard.Type("\r");
  LineInput();
  // The loop above left printerOn at -1, so this second F3 returns it to 0.
  EXPECT_EQ(callerInfo.printerOn, 0);
}

// A keyboard that may be the caller's (a drop file's "local" on the door's own terminal): the
// sysop's keys do nothing there, while what is typed still counts.
TEST_F(SysopKeyTest, NoSysopKeyActsOnAKeyboardThatMayBeTheCallers) {
  Services().sysopKeyboard = false;
  const CallerInfo before = callerInfo;
  // All the keys wait ahead of the typed text in a single read. If F10 opened a chat, for
  // instance, "ok" would go into the chat and not into the answer.
  for (int key : {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyF3, kKeyF4, kKeyF5, kKeyF7,
                  kKeyF8, kKeyF9, kKeyF10, kKeyAltX, kKeyAltN}) {
    keyboard.Press(key);
  }
  keyboard.Type("ok\r");
  // Catching the exit turns it into a plain test failure, and the checks below still run to show
  // what else the keys changed.
  try {
    LineInput();
  } catch (const DoorExit&) {
    ADD_FAILURE() << "F8 put the caller out";
  }
  EXPECT_EQ(doorSession.input.lastInput, "ok");
  EXPECT_EQ(doorSession.timing.sysopTimeAdjust, 0);
  EXPECT_EQ(doorSession.terminal.statusHelp, 0);
  EXPECT_EQ(doorSession.terminal.localDisplay, -1);
  EXPECT_EQ(doorSession.input.chatActive, 0);
  EXPECT_EQ(callerInfo.securityLevel, before.securityLevel);
  EXPECT_EQ(callerInfo.printerOn, before.printerOn);
  EXPECT_EQ(callerInfo.pageBell, before.pageBell);
  EXPECT_EQ(callerInfo.callerAlarm, before.callerAlarm);
  EXPECT_EQ(shell.runs, 0);
  // The chat and shell announcements both begin with this word, so its absence shows that neither
  // was sent to the caller.
  EXPECT_EQ(Sent().find("Sysop"), std::string::npos);
}

TEST_F(SysopKeyTest, TimeKeysRaiseMinutesLeftAtTheRedraw) {
  callerInfo.minutesAllowed = 60;
  keyboard.Press(kKeyUp);
  keyboard.Press(kKeyUp);
  keyboard.Type("\r");
  LineInput();
  // A negative adjustment is time given: two presses make -10, and 60 - (-10) leaves 70 minutes.
  EXPECT_EQ(doorSession.timing.sysopTimeAdjust, -10);
  EXPECT_EQ(callerInfo.minutesLeft, 70);
}

TEST_F(SysopKeyTest, SysopFlagKeysOnlyForThePcboardKinds) {
  struct Case {
    DropFileKind kind;
    int key;
    const char* before;
    const char* after;
  };
  // Each key switches its own letter on and off, and Alt-N replaces an X outright instead of
  // clearing it first. The last two rows show that a DOOR.SYS session leaves the flag as it was.
  const Case cases[] = {
      {DropFileKind::PcboardSys, kKeyAltX, " ", "X"},
      {DropFileKind::PcboardSys, kKeyAltX, "X", " "},
      {DropFileKind::UsersSys, kKeyAltN, "X", "N"},
      {DropFileKind::UsersSys, kKeyAltN, "N", " "},
      {DropFileKind::DoorSys, kKeyAltX, " ", " "},
      {DropFileKind::DoorSys, kKeyAltN, "X", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " key " << c.key
                                    << " from '" << c.before << "'");
    doorSession.dropFile.kind = c.kind;
    callerInfo.sysopFlag = c.before;
    keyboard.Press(c.key);
    keyboard.Type("\r");
    LineInput();
    EXPECT_EQ(callerInfo.sysopFlag, c.after);
  }
}

TEST_F(SysopKeyTest, EscapeOutsideAChatIsIgnored) {
  keyboard.Press(kKeyEscape);
  keyboard.Type("ok\r");
  LineInput();
  EXPECT_EQ(doorSession.input.lastInput, "ok");
}

TEST_F(SysopKeyTest, F8PutsTheCallerOutWithTheFarewell) {
  doorSession.dropFile.kind = DropFileKind::GtuserBbs;  // nothing to write back
  doorSession.board.doorName = "Quillmoor's Tanglemat ";
  doorSession.board.bbsName = "Night Owl";
  keyboard.Press(kKeyF8);
  // The read does not return here: F8 leaves through the door's exit, with code 0, and the line is
  // closed by then.
  EXPECT_EQ(ExpectExit([&] { LineInput(); }), 0);
  EXPECT_NE(Sent().find("Thank you for using "), std::string::npos);
  EXPECT_FALSE(line.line.open);
}

TEST_F(SysopKeyTest, F9TurnsTheLocalDisplayOffAndOn) {
  console.PutText(3, 1, "visible", 0x0F);
  keyboard.Press(kKeyF9);
  // The caller types a second later, so the display is already off when the x is echoed.
  line.TypeAfter(1000, "x\r");
  LineInput();
  EXPECT_EQ(doorSession.terminal.localDisplay, 0);
  EXPECT_EQ(Screen(1, 25), std::string(24, '\n'));  // cleared, and the echo stays off it
  EXPECT_FALSE(console.CursorVisible());
  EXPECT_NE(Sent().find('x'), std::string::npos);  // the caller is not affected

  keyboard.Press(kKeyF9);
  keyboard.Type("\r");
  LineInput();
  EXPECT_EQ(doorSession.terminal.localDisplay, -1);
  // Turning the display on must also bring back the status bar: its colour in the last cell, and
  // the scroll region that ends above it.
  EXPECT_EQ(console.At(25, 80).attr, 0x70);
  EXPECT_EQ(console.ScrollBottom(), 23);
  EXPECT_TRUE(console.CursorVisible());
}

TEST_F(SysopKeyTest, ChatEndsOnlyOnTheSysopsEscapeAndGivesTheTimeBack) {
  Show("Before the chat", {.fg = 15, .row = 3, .col = 1, .newline = true});
  doorSession.cursor.row = 5;
  // The caller has typed these two letters before F10 arrives at one second; they must survive the
  // chat.
  line.Type("ab");
  keyboard.PressAt(At(1000), kKeyF10);
  keyboard.PressAt(At(2000), 'h');
  keyboard.PressAt(At(2000), 'i');
  keyboard.PressAt(At(2000), '\r');
  keyboard.PressAt(At(2500), kKeyF10);           // ignored: a chat is running
  line.TypeAt(At(3000), "yo\x1b\r");             // the caller's Escape does not end it
  keyboard.PressAt(At(7 * 60000), kKeyEscape);   // 10:07
  keyboard.PressAt(At(7 * 60000 + 1000), '\r');  // the continue prompt after the chat
  line.TypeAt(At(7 * 60000 + 2000), "c\r");      // back in the interrupted line
  LineInput();

  EXPECT_EQ(doorSession.input.lastInput, "abc");
  // The chat ran from 10:00 to 10:07, and its seven minutes are credited as a negative adjustment.
  EXPECT_EQ(doorSession.timing.sysopTimeAdjust, -7);
  EXPECT_EQ(doorSession.input.chatActive, 0);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Sysop CHAT active at 10:00"), std::string::npos);
  // The second search starts one character past the first match, so it finds nothing only if the
  // announcement went out once. A second F10 that restarted the chat would fail here.
  EXPECT_EQ(sent.find("Sysop CHAT active", sent.find("Sysop CHAT active") + 1), std::string::npos);
  EXPECT_NE(sent.find("Sysop CHAT ended at 10:07"), std::string::npos);
  // Chat text starts on row 3 and Return moves it to row 4, where the caller's answer begins.
  EXPECT_NE(sent.find(Esc("[3;1f") + Esc("[1;32;40m") + "h"), std::string::npos);  // bright green
  EXPECT_NE(sent.find(Esc("[4;1f") + Esc("[1;32;40m") + "y"), std::string::npos);
  // The screen of before the chat is back, with the line going on where it was.
  EXPECT_EQ(Row(3), "Before the chat");
  EXPECT_EQ(Row(5), "abc");
}

TEST_F(SysopKeyTest, ChatFromAContinuePromptEndsEachChatLine) {
  doorSession.cursor.row = 12;
  keyboard.PressAt(At(1000), kKeyF10);
  // These share one moment and are taken in order: two chat lines, the Escape that ends the chat,
  // then the Return that answers the prompt shown after it.
  for (int key : std::initializer_list<int>{'h', 'i', '\r', 'y', 'o', '\r', kKeyEscape, '\r'})
    keyboard.PressAt(At(2000), key);
  keyboard.PressAt(At(3000), '\r');  // the interrupted prompt
  ContinuePrompt();
  const std::string sent = Sent();
  EXPECT_NE(sent.find(Esc("[3;1f") + Esc("[1;32;40m") + "h"), std::string::npos);
  EXPECT_NE(sent.find(Esc("[4;1f") + Esc("[1;32;40m") + "y"), std::string::npos);
  EXPECT_EQ(doorSession.input.promptPending, 0);
  EXPECT_EQ(doorSession.cursor.row, 12);
  // The clock stands at the later Return, which proves that the interrupted prompt was still
  // waiting and was not satisfied by the one that closed the chat.
  EXPECT_EQ(clock.LocalMillis(), At(3000));
}

TEST_F(SysopKeyTest, ShellReturnsWithThePartlyTypedLineIntact) {
  Show("Before the shell", {.fg = 15, .row = 3, .col = 1, .newline = true});
  doorSession.cursor.row = 5;
  line.Type("ab");
  keyboard.PressAt(At(1000), kKeyF5);
  std::string duringShell;
  // Runs while the shell has control. The later input is queued in here because the clock jumps
  // ten minutes first, and TypeAfter counts from the time after that jump.
  shell.during = [&] {
    duringShell = Screen(1, 25);
    // The renderer must already be suspended while the shell runs, and may be resumed only after
    // it returns.
    EXPECT_EQ(renderer.suspends, 1);
    EXPECT_EQ(renderer.resumes, 0);
    clock.Advance(10 * 60000);
    keyboard.Press('\r');  // the continue prompt after the shell
    line.TypeAfter(1000, "c\r");
  };
  LineInput();

  EXPECT_EQ(shell.runs, 1);
  EXPECT_EQ(renderer.resumes, 1);
  EXPECT_EQ(duringShell, std::string(24, '\n'));  // the whole local screen was cleared
  EXPECT_EQ(doorSession.input.lastInput, "abc");
  // F5 came at 10:00:01, the shell took ten minutes and the c followed a second later, so the last
  // key is at 10:10:02.
  EXPECT_EQ(doorSession.timing.lastKeySecond, 10 * 3600 + 10 * 60 + 2);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Sysop has exited to DOS ..."), std::string::npos);
  EXPECT_NE(sent.find("I'm back. Thanks for waiting!"), std::string::npos);
  EXPECT_EQ(Row(3), "Before the shell");
  EXPECT_EQ(Row(5), "abc");
}

TEST_F(SysopKeyTest, TheShellsMessageClearsTheRowOfAContinuePrompt) {
  keyboard.PressAt(At(1000), kKeyF5);
  shell.during = [&] {
    keyboard.Press('\r');              // the continue prompt after the shell
    keyboard.PressAt(At(3000), '\r');  // the interrupted prompt
  };
  ContinuePrompt();
  const std::string sent = Sent();
  const size_t prompt = sent.find("to Continue");
  const size_t message = sent.find("Sysop has exited to DOS ...");
  ASSERT_NE(message, std::string::npos);
  // The search starts at the prompt's text, so an erase sent before the prompt was shown cannot
  // count.
  const size_t clear = sent.find(Esc("[0K"), prompt);
  EXPECT_LT(clear, message);
  // Row 23, the prompt's row, must be addressed before the erase. If that move were missing, rfind
  // would give npos, the largest value, and the comparison would fail.
  EXPECT_LT(sent.rfind(Esc("[23;1f"), clear), clear);
}

// With the sysop's display off the console holds nothing of the caller's screen; what the chat
// and the shell covered comes back all the same, the prompt and what he had typed.
TEST_F(SysopKeyTest, WithTheDisplayOffTheChatAndTheShellPutThePromptBack) {
  struct Case {
    const char* name;
    int key;
  };
  for (const Case& c : {Case{"chat", kKeyF10}, Case{"shell", kKeyF5}}) {
    SCOPED_TRACE(c.name);
    doorSession.terminal.localDisplay = 0;
    doorSession.screen.current = false;
    ClearScreen(0);
    Show("[ 1]The Bullet", {.fg = 11, .row = 3, .col = 1, .newline = true});
    Show(" Enter the NUMBER : ", {.fg = 12, .row = 5, .col = 1});
    // Read anew in each pass because the first pass has moved the clock on; times counted from
    // start would already be past.
    const int64_t at = clock.LocalMillis();
    line.Type("2");
    keyboard.PressAt(at + 1000, c.key);
    // Only the chat needs an Escape to end; the simulated shell returns by itself.
    if (c.key == kKeyF10) keyboard.PressAt(at + 2000, kKeyEscape);
    keyboard.PressAt(at + 3000, '\r');  // the continue prompt on the return
    line.TypeAt(at + 4000, "\r");
    LineInput();
    EXPECT_EQ(doorSession.input.lastInput, "2");
    // The caller's terminal, as what he was sent draws it.
    LocalConsole caller;
    // A second console replays the bytes sent to the caller, with the same 23-row scroll region.
    // That shows the picture they produce, however the restore chose to send it.
    caller.SetScrollRegion(1, 23);
    caller.Write(Sent());
    auto text = [&caller](int row) {
      std::string cells;
      for (int col = 1; col <= 80; ++col) cells += static_cast<char>(caller.At(row, col).ch);
      return cells.substr(0, cells.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(3), "[ 1]The Bullet");
    EXPECT_EQ(text(5), " Enter the NUMBER : 2");
    // The restore must not switch the display back on as a side effect.
    EXPECT_EQ(doorSession.terminal.localDisplay, 0);
    EXPECT_EQ(Row(5), "");  // the sysop's console stays blank
  }
}

}  // namespace
