/*
 * Checks what ShowTextFile sends to the caller and draws for the sysop when a text file is paged,
 * sent whole, cut, missing or unreadable. A test writes its file into the fixture's folder, queues
 * the keys the prompts will take, makes the call, and then compares the bytes sent with the rows
 * on the console. Keys have to be queued first, because the call does not return before its
 * prompts are answered. Where both screens must agree at the same moment, BothScreens takes the
 * renderer's place and records them whenever the door draws.
 */
#include "door/file_display.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "door/services.h"
#include "door/session.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"

namespace {

// The sysop's screen and an ANSI caller's, rows 1 to 23, each time the door waits. The caller's
// terminal reads the bytes as the console does, except that erasing the screen leaves its
// cursor where it stood, as the caller's terminals do.
class BothScreens final : public ConsoleRenderer {
 public:
  // Only a reference is kept, so the line must outlive this renderer.
  explicit BothScreens(FakeLine& line) : line_(line) {}
  // Feeds the bytes sent since the last call to the caller's screen, then records both screens.
  // caller_ is kept between calls, so a shot shows the sum of everything sent so far, as a real
  // terminal would.
  void Present(LocalConsole& console) override {
    std::string bytes = line_.TakeSent();
    const std::string erase = "\x1b[2J";
    // The replacement is 3 + 4 + 3 = 10 bytes long and contains the erase sequence itself.
    // Searching on from at + 1 would find that copy again and never finish.
    for (size_t at = bytes.find(erase); at != std::string::npos; at = bytes.find(erase, at + 10)) {
      // Saving the cursor before the erase and restoring it after undoes the move that the console
      // makes when it erases.
      bytes.replace(at, erase.size(), "\x1b[s" + erase + "\x1b[u");
    }
    std::erase(bytes, '\0');  // a terminal draws nothing for NUL
    caller_.Write(bytes);
    shots.push_back({Rows(console), Rows(caller_)});
    console.MarkDrawn();
  }
  void Suspend() override {}
  void Resume(LocalConsole& console) override { console.MarkDrawn(); }
  struct Shot {
    std::string sysop, caller;
  };
  std::vector<Shot> shots;

 private:
  // Trailing blanks are dropped, so a page can be compared as plain text. Row 23 is included
  // because the prompt stands there.
  static std::string Rows(const LocalConsole& screen) {
    std::string rows;
    for (int r = 1; r <= 23; ++r) rows += TrimRight(screen.RowText(r)) + "\n";
    return rows;
  }
  FakeLine& line_;
  LocalConsole caller_;
};

class FileDisplayTest : public DoorTest {
 protected:
  FileDisplayTest() {
    // Ample minutes, with login, door start and last key all set to the present, keep time limits
    // from ending a test that is not about them.
    callerInfo.minutesAllowed = callerInfo.minutesLeft = 999;
    callerInfo.loginMinute = doorSession.timing.doorStartMinute = ClampInt16(MinuteOfDay(clock));
    doorSession.timing.lastKeySecond = SecondOfDay(clock);
  }
  static std::string Lines(int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n) out += "Line " + std::to_string(n) + "\r\n";
    return out;
  }
  // What a plain caller receives for lines first..last.
  static std::string SentLines(int first, int last) {
    std::string out;
    // The NUL is built with a count, since a "\0" literal would be appended as an empty string.
    for (int n = first; n <= last; ++n)
      out += "Line " + std::to_string(n) + std::string(1, '\0') + "\r\n";
    return out;
  }
  static int Count(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  }
  static constexpr const char* kPrompt = "Press (ENTER) to Continue or (E) to Exit";
};

TEST_F(FileDisplayTest, PlainFileComesInPagesOf21Lines) {
  RemoteCaller(false, false);
  ReplaceFileContents("instruct.asc", Lines(1, 50));
  // 50 lines make pages of 21, 21 and 8. Only the two full pages end in a prompt, so two keys are
  // enough.
  keyboard.Type("\r\r");
  ShowTextFile("instruct.asc", 0, 0);

  const std::string sent = Sent();
  ASSERT_EQ(Count(sent, kPrompt), 2);
  const size_t prompt1 = sent.find(kPrompt);
  const size_t prompt2 = sent.find(kPrompt, prompt1 + 1);
  EXPECT_NE(sent.substr(0, prompt1).find(SentLines(1, 21)), std::string::npos);
  EXPECT_EQ(sent.substr(0, prompt1).find("Line 22"), std::string::npos);
  // A form feed clears a plain caller's screen, and it has to come directly before the first line
  // of the new page.
  EXPECT_NE(sent.substr(prompt1, prompt2 - prompt1).find("\f" + SentLines(22, 42)),
            std::string::npos);
  EXPECT_NE(sent.substr(prompt2).find("\f" + SentLines(43, 50)), std::string::npos);
  // The sysop sees the last page on a cleared screen.
  EXPECT_EQ(Row(1), "Line 43");
  EXPECT_EQ(Row(8), "Line 50");
  EXPECT_EQ(Row(9), "");
}

TEST_F(FileDisplayTest, EveryPageStartsAtTheTopOfBothScreens) {
  RemoteCaller(true, true);
  BothScreens screens(line);
  Services().renderer = &screens;
  ReplaceFileContents("instruct.ans", Lines(1, 50));
  // The keys come late, so the door really waits at each prompt and has its screens drawn. Keys
  // already queued could be taken before a shot was made.
  keyboard.PressAfter(10000, '\r');
  keyboard.PressAfter(20000, '\r');
  ShowTextFile("instruct.ans", 0, 0);
  // The last page ends without a prompt, so nothing has drawn it yet; this gives the third shot.
  FlushScreens();

  const auto page = [](int first, int last) {
    std::string rows;
    for (int r = 1; r <= 23; ++r) {
      const int n = first + r - 1;
      // A full page has last - first == 20. Its lines fill rows 1 to 21, row 22 stays empty and
      // the prompt takes row 23.
      if (r == 23 && last - first == 20) {
        rows += std::string(19, ' ') + "Press (ENTER) to Continue or (E) to Exit\n";
      } else {
        rows += n <= last ? "Line " + std::to_string(n) + "\n" : "\n";
      }
    }
    return rows;
  };
  // An ASSERT, because the loop below indexes three shots.
  ASSERT_EQ(screens.shots.size(), 3u);
  const std::string expected[] = {page(1, 21), page(22, 42), page(43, 50)};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(screens.shots[i].sysop, expected[i]);
    EXPECT_EQ(screens.shots[i].caller, expected[i]);
  }
}

// The prompt follows the 21st line even when the file has no more, so a title screen of exactly
// one page is not wiped before it is read.
TEST_F(FileDisplayTest, ExactlyOnePageStillPromptsAndClears) {
  LocalSession();
  ReplaceFileContents("open.ans", Lines(1, 21));
  keyboard.Type("\r");
  ShowTextFile("open.ans", 0, 0);
  EXPECT_TRUE(keyboard.Empty()) << "the prompt took its key";
  // 22 empty rows joined by 21 line ends.
  EXPECT_EQ(Screen(1, 22), std::string(21, '\n'));
  EXPECT_EQ(Sent(), "") << "nothing goes to the line in local mode";
}

TEST_F(FileDisplayTest, ExitKeyStopsTheFile) {
  for (const char* key : {"E", "e"}) {
    RemoteCaller(false, false);
    ReplaceFileContents("open.asc", Lines(1, 50));
    keyboard.Type(key);
    ShowTextFile(" OPEN.ASC ", 0, 0);  // trimmed, and found whatever its case
    const std::string sent = Sent();
    EXPECT_EQ(Count(sent, kPrompt), 1) << key;
    EXPECT_EQ(sent.find("Line 22"), std::string::npos) << key;
    // Leaving at the prompt does not clear the page already shown, unlike going on.
    EXPECT_NE(Screen().find("Line 21"), std::string::npos) << key;
    EXPECT_EQ(Screen().find("Line 22"), std::string::npos) << key;
  }
}

// Saving and restoring the cursor marks the file as a drawing. Such a file is sent without pages
// or prompts and with its line ends left out, since a pause or an added line break would spoil the
// picture.
TEST_F(FileDisplayTest, CursorMovingFileIsSentWhole) {
  RemoteCaller(true, true);
  std::string file = Lines(1, 9) + "\x1b[sSaved\x1b[u\r\n" + Lines(11, 30);
  // 0x1A is the DOS end-of-file mark; what stands behind it must not reach the caller.
  ReplaceFileContents("open.ans", file + "\x1a" + "SAUCE trailer");
  ShowTextFile("open.ans", 0, 0);

  std::string joined;
  for (int n = 1; n <= 30; ++n) {
    joined += n == 10 ? "\x1b[sSaved\x1b[u" : "Line " + std::to_string(n);
  }
  const std::string sent = Sent();
  // Only the tail is compared, as other bytes may come before the drawing. The extra 1 is the
  // single NUL that follows the whole text, not each line.
  EXPECT_EQ(Visible(sent.substr(sent.size() - joined.size() - 1)), Visible(joined + '\0'));
  EXPECT_EQ(Count(sent, "Press"), 0);
  EXPECT_EQ(sent.find("SAUCE"), std::string::npos);
  // The row counts the lines of the file, although no line end was sent, and may pass the height
  // of the screen.
  EXPECT_EQ(doorSession.cursor.row, 30);
  EXPECT_EQ(Row(1).substr(0, 12), "Line 1Line 2") << "one text on the sysop's screen too";
}

TEST_F(FileDisplayTest, ColourAndClearSequencesAloneKeepTheFilePaged) {
  RemoteCaller(true, true);
  // The coloured line and the 21 after it make 22 lines, one more than a page. If colour or
  // erasing counted as moving the cursor, the file would go whole and without a prompt.
  ReplaceFileContents("open.ans", "\x1b[2J\x1b[1;31mRed\r\n" + Lines(2, 22));
  keyboard.Type("\r");
  ShowTextFile("open.ans", 0, 0);
  EXPECT_EQ(Count(Sent(), "to Continue or"), 1);
}

TEST_F(FileDisplayTest, MissingFileSaysSoAndWaits) {
  RemoteCaller(false, false);
  const int64_t before = clock.LocalMillis();
  ShowTextFile("nothing.ans", 1, 0);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("File not found!"), std::string::npos);
  EXPECT_NE(sent.find('\a'), std::string::npos);
  EXPECT_EQ(Count(sent, "Press"), 0) << "no pause prompt after a missing file";
  // No key is queued, so the wait has to end by the clock.
  EXPECT_GE(clock.LocalMillis() - before, 1900);
  EXPECT_NE(Screen().find(std::string(31, ' ') + "File not found!"), std::string::npos);
}

// The sysop's own screens in the game folder win; the installed ones (TANGLEMAT_DATA here, the
// folder beside the installed binary otherwise) stand in for those he has not made.
TEST_F(FileDisplayTest, TheGameFoldersFileWinsAndTheInstalledOneStandsIn) {
  RemoteCaller(false, false);
  mkdir("installed", 0755);
  ReplaceFileContents("installed/open.asc", "Installed title\r\n");
  ReplaceFileContents("installed/instruct.asc", "Installed rules\r\n");
  // The upper-case name must be found in the game folder before the installed folder is tried,
  // even though the installed file matches the asked name exactly.
  ReplaceFileContents("OPEN.ASC", "The sysop's own title\r\n");
  doorSession.startUp.environment.dataFolder = tempDir + "/installed";
  ShowTextFile("open.asc", 0, 0);
  ShowTextFile("instruct.asc", 0, 0);
  // This name is in neither folder, so the search must still end in the notice.
  ShowTextFile("nothing.asc", 0, 0);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("The sysop's own title"), std::string::npos);
  EXPECT_EQ(sent.find("Installed title"), std::string::npos);
  EXPECT_NE(sent.find("Installed rules"), std::string::npos);
  EXPECT_NE(sent.find("File not found!"), std::string::npos);
}

TEST_F(FileDisplayTest, WithTheLocalDisplayOffOnlyTheCallerGetsTheFile) {
  RemoteCaller(false, false);
  doorSession.terminal.localDisplay = 0;
  ReplaceFileContents("open.asc", Lines(1, 3));
  // Answers the prompt that the last argument asks for; three lines would not bring one by
  // themselves.
  keyboard.Type("\r");
  ShowTextFile("open.asc", 1, 1);  // cleared first, the continue prompt after
  const std::string sent = Sent();
  // rfind with position 0 tests whether the text starts with this, so nothing may be sent before
  // the form feed.
  EXPECT_EQ(sent.rfind("\f" + SentLines(1, 3), 0), 0u) << Visible(sent);
  EXPECT_NE(sent.find("Press (ENTER) to Continue "), std::string::npos);
  EXPECT_EQ(Screen(), std::string(22, '\n'));
}

TEST_F(FileDisplayTest, AFifoIsAFaultNotAWait) {
  RemoteCaller(true, true);
  ASSERT_EQ(mkfifo("open.ans", 0644), 0);
  // The fault is caught here to look at its fields. 75 is the number that ErrorText words as
  // "Path/File access error".
  try {
    ShowTextFile("open.ans", 0, 0);
    FAIL() << "shown";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.errorNumber, 75);
    EXPECT_EQ(fault.location, 140);
    EXPECT_NE(std::string(fault.what()).find("open.ans: a FIFO"), std::string::npos);
  }
  // The file is checked before anything is sent, so the caller's screen is not even cleared.
  EXPECT_EQ(Sent(), "");
}

TEST_F(FileDisplayTest, AnOversizedDrawingIsCutAtItsLastWholeLine) {
  RemoteCaller(true, true);
  // 300 KB of cursor-moving lines of 100 bytes: what fits in 256 KB goes, in whole lines.
  const std::string drawn = "\x1b[C" + std::string(95, '#') + "\r\n";
  std::string file;
  while (file.size() < 300 * 1024) file += drawn;
  ReplaceFileContents("open.ans", file);
  ShowTextFile("open.ans", 0, 0);
  // 262144 / 100 gives 2621 whole lines; the 44 bytes left over are the start of a line that must
  // not be sent.
  const size_t wholeLines = 256 * 1024 / drawn.size();
  const std::string sent = Sent();
  // Without its CR and LF, because a drawing goes out with the line ends removed.
  const std::string expected = drawn.substr(0, drawn.size() - 2);
  EXPECT_EQ(Count(sent, expected), static_cast<int>(wholeLines));
  EXPECT_EQ(sent.substr(sent.size() - expected.size() - 1), expected + '\0');
  EXPECT_EQ(doorSession.cursor.row, static_cast<int16_t>(wholeLines));
}

// No line fills a page, so there is no prompt; the test queues no key for one.
TEST_F(FileDisplayTest, EmptyFileShowsNothing) {
  RemoteCaller(false, false);
  ReplaceFileContents("open.asc", "");
  ShowTextFile("open.asc", 0, 0);
  EXPECT_EQ(Count(Sent(), "Press"), 0);
}

}  // namespace
