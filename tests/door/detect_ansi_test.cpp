#include "door/detect_ansi.h"

#include <gtest/gtest.h>

#include <optional>

#include "door/status_line.h"
#include "tests/support/door_fixture.h"

namespace {

const std::string kRequest = "\x1b[6n";
// The character-set probe: the position, one character of three UTF-8 bytes, the position.
const std::string kProbe = kRequest + "\xE2\x94\x80" + kRequest;
// Each attempt waits at most two halves of a second; a terminal that does not answer waits
// them out.
constexpr int64_t kHalf = 1000;
constexpr int64_t kTwoSeconds = 2 * kHalf;

class DetectAnsiTest : public DoorTest {
 protected:
  DetectAnsiTest() {
    RemoteCaller(false, false);
    start = clock.LocalMillis();
  }
  int64_t Elapsed() { return clock.LocalMillis() - start; }
  int64_t start = 0;
};

TEST_F(DetectAnsiTest, AnswerToTheFirstRequest) {
  line.Type("typed early");
  line.TypeAfter(300, "\x1b[24;1R");
  DetectAnsi();
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  // The probe goes unanswered here: the erase goes where the first answer put the cursor.
  EXPECT_EQ(Sent(), kRequest + kProbe + "\x1b[24;1H\x1b[K");
  EXPECT_EQ(Elapsed(), 300 + kHalf) << "the first half ends with the answer, the probe's runs out";
  EXPECT_FALSE(line.Ready()) << "the answer does not reach the game's first input";
}

TEST_F(DetectAnsiTest, AnswerOnlyToTheSecondRequest) {
  line.TypeAfter(2500, "\x1b[24;1R");
  DetectAnsi();
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  EXPECT_EQ(Sent(), kRequest + kRequest + kProbe + "\x1b[24;1H\x1b[K");
  EXPECT_EQ(Elapsed(), 2500 + kHalf);
  EXPECT_FALSE(line.Ready());
}

TEST_F(DetectAnsiTest, PlainTerminalKeepsTheDropFilesValue) {
  for (int16_t fromDropFile : {0, -1}) {
    doorSession.terminal.ansiMode = fromDropFile;
    line.TypeAfter(500, "hello");  // an answer without "["
    start = clock.LocalMillis();
    DetectAnsi();
    EXPECT_EQ(doorSession.terminal.ansiMode, fromDropFile);
    EXPECT_EQ(Sent(), kRequest + kRequest) << "a plain terminal is sent no probe to print";
    EXPECT_EQ(Elapsed(), 2 * kTwoSeconds) << "both attempts waited out";
    EXPECT_EQ(callerInfo.charset, Charset::Cp437);
  }
}

// How far the probe's character moved the cursor decides; the line gets the result, and where
// the terminal does not tell, the line's own hint (a telnet client's terminal type) decides.
TEST_F(DetectAnsiTest, TheProbesMoveDecidesTheCharacterSet) {
  struct Case {
    const char* name;
    std::string answers;  // to the probe, 0.7 s after the start
    std::optional<Charset> hint;
    Charset charset;
    const char* erase;
    int64_t elapsed;  // the probe's answers complete end the wait at once
  } cases[] = {
      {"one column: UTF-8", "\x1b[3;21R\x1b[3;22R", {}, Charset::Utf8, "\x1b[3;21H\x1b[K", 700},
      {"three columns: a code page",
       "\x1b[3;21R\x1b[3;24R",
       {},
       Charset::Cp437,
       "\x1b[3;21H\x1b[K",
       700},
      {"two columns: unsure", "\x1b[3;21R\x1b[3;23R", {}, Charset::Cp437, "\x1b[3;21H\x1b[K", 700},
      {"a wrap to the next row: unsure",
       "\x1b[3;80R\x1b[4;2R",
       {},
       Charset::Cp437,
       "\x1b[3;80H\x1b[K",
       700},
      // Incomplete: the half settles after the last byte.
      {"half an answer", "\x1b[3;21R", {}, Charset::Cp437, "\x1b[3;21H\x1b[K", 900},
      {"unsure, the hint says UTF-8", "\x1b[3;21R\x1b[3;23R", Charset::Utf8, Charset::Utf8,
       "\x1b[3;21H\x1b[K", 700},
      {"the terminal's answer over the hint", "\x1b[3;21R\x1b[3;24R", Charset::Utf8, Charset::Cp437,
       "\x1b[3;21H\x1b[K", 700},
      // No answer to the probe, only the caller's key: the half settles after it.
      {"no answer, the hint says CP437", "", Charset::Cp437, Charset::Cp437, "\x1b[3;21H\x1b[K",
       900},
      {"no answer, the hint says UTF-8", "", Charset::Utf8, Charset::Utf8, "\x1b[3;21H\x1b[K", 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorState();
    line.line = MemoryLine{};
    RemoteCaller(false, false);
    line.line.hint = c.hint;
    start = clock.LocalMillis();
    line.TypeAfter(200, "\x1b[3;21R");
    line.TypeAfter(700, c.answers + "x");
    DetectAnsi();
    EXPECT_EQ(doorSession.terminal.ansiMode, -1);
    EXPECT_EQ(Sent(), kRequest + kProbe + c.erase);
    EXPECT_EQ(callerInfo.charset, c.charset);
    EXPECT_EQ(line.line.charset, c.charset);
    EXPECT_EQ(console.RowText(25)[0], c.charset == Charset::Utf8 ? 'U' : 'G')
        << "the status line shows it at once";
    EXPECT_EQ(Elapsed(), c.elapsed);
    EXPECT_FALSE(line.Ready());
  }
}

// A partial answer at the half-way read still counts once the rest has come.
TEST_F(DetectAnsiTest, AnAnswerSplitAcrossTheHalfWayRead) {
  line.TypeAfter(900, "\x1b[5;1");
  line.TypeAfter(1100, "0R\x1b[5;10R\x1b[5;11R");
  DetectAnsi();
  EXPECT_EQ(callerInfo.charset, Charset::Utf8);
  EXPECT_EQ(Sent(), kRequest + kProbe + "\x1b[5;10H\x1b[K");
}

// A terminal slower than the first second is ANSI all the same; no time is left for the probe.
TEST_F(DetectAnsiTest, LateAnswerMeansAnsiWithoutAProbe) {
  line.TypeAfter(1500, "\x1b[24;1R");
  DetectAnsi();
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  EXPECT_EQ(Sent(), kRequest);
  EXPECT_EQ(callerInfo.charset, Charset::Cp437);
  EXPECT_LT(Elapsed(), 2200);
}

// A setting decides the character set: no probe, the hint unheard.
TEST_F(DetectAnsiTest, ASettingDecidesWithoutAProbe) {
  for (Charset setting : {Charset::Cp437, Charset::Utf8}) {
    ResetDoorState();
    line.line = MemoryLine{};
    RemoteCaller(false, false);
    doorSession.startUp.charsetSetting = setting;
    line.line.hint = setting == Charset::Utf8 ? Charset::Cp437 : Charset::Utf8;
    line.TypeAfter(300, "\x1b[24;1R");
    DetectAnsi();
    EXPECT_EQ(doorSession.terminal.ansiMode, -1);
    EXPECT_EQ(Sent(), kRequest);
    EXPECT_EQ(callerInfo.charset, setting);
    EXPECT_EQ(line.line.charset, setting);
  }
}

TEST_F(DetectAnsiTest, LocalSessionAsksNothing) {
  LocalSession();
  doorSession.terminal.ansiMode = 0;
  DetectAnsi();
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Elapsed(), 0);
}

TEST_F(DetectAnsiTest, HangUpDuringDetectionEndsTheDoor) {
  ArmCarrierSignal(true);
  line.line.HangUp();
  EXPECT_EQ(ExpectExit([] { DetectAnsi(); }), 0);
}

// A line that closes without a signal ends the door where it closes, not when a wait runs out.
TEST_F(DetectAnsiTest, HangUpInEitherWaitEndsTheDoorThere) {
  for (int64_t at : {300, 1500, 2500}) {
    SCOPED_TRACE(at);
    line.line = MemoryLine{};
    RemoteCaller(false, false);
    ArmCarrierSignal(true);
    doorSession.dropFile.kind =
        DropFileKind::Door32Sys;  // nothing written back: the ending takes no time of its own
    start = clock.LocalMillis();
    line.HangUpAt(start + at);
    EXPECT_EQ(ExpectExit([] { DetectAnsi(); }), 0);
    EXPECT_EQ(Elapsed(), at);
    EXPECT_EQ(doorSession.terminal.ansiMode, 0);
  }
}

}  // namespace
