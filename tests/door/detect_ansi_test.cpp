#include "door/detect_ansi.h"

#include <gtest/gtest.h>

#include "tests/support/door_fixture.h"

namespace {

const std::string kRequest = "\x1b[6n";
// A wait of 2 seconds is 36 ticks of the 18.2 Hz counter, a little under 2000 ms.
constexpr int64_t kTwoSeconds = 1940;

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
  EXPECT_EQ(Sent(), kRequest);
  EXPECT_GE(Elapsed(), kTwoSeconds);
  EXPECT_LT(Elapsed(), 2200);
  EXPECT_FALSE(line.Ready()) << "the answer does not reach the game's first input";
}

TEST_F(DetectAnsiTest, AnswerOnlyToTheSecondRequest) {
  line.TypeAfter(2500, "\x1b[24;1R");
  DetectAnsi();
  EXPECT_EQ(doorSession.terminal.ansiMode, -1);
  EXPECT_EQ(Sent(), kRequest + kRequest);
  EXPECT_GE(Elapsed(), 2 * kTwoSeconds);
  EXPECT_FALSE(line.Ready());
}

TEST_F(DetectAnsiTest, PlainTerminalKeepsTheDropFilesValue) {
  for (int16_t fromDropFile : {0, -1}) {
    doorSession.terminal.ansiMode = fromDropFile;
    line.TypeAfter(500, "hello");  // an answer without "["
    start = clock.LocalMillis();
    DetectAnsi();
    EXPECT_EQ(doorSession.terminal.ansiMode, fromDropFile);
    EXPECT_EQ(Sent(), kRequest + kRequest);
    EXPECT_GE(Elapsed(), 2 * kTwoSeconds);
    EXPECT_LT(Elapsed(), 4300);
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
  for (int64_t at : {300, 2500}) {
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
