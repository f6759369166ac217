#include "door/services.h"

#include "serial/serial_line.h"
#include "tests/support/door_fixture.h"

class ServicesTest : public DoorTest {};

TEST_F(ServicesTest, PauseWaitsItsTicksAndFlushesTheScreenFirst) {
  const int presents = renderer.presents;
  const int flushes = line.line.flushes;
  const int64_t before = clock.LocalMillis();
  PauseSeconds(3);
  EXPECT_EQ(clock.ticksAdvanced, 54);
  EXPECT_NEAR(clock.LocalMillis() - before, 54 * 1000 * 65536.0 / 1193180, 60);
  EXPECT_GT(renderer.presents, presents);
  EXPECT_GT(line.line.flushes, flushes) << "what the caller's line holds goes out before the wait";
}

TEST_F(ServicesTest, AHangUpEndsAPauseAtOnce) {
  RemoteCaller(true, true);
  doorSession.dropFile.kind =
      DropFileKind::GtuserBbs;  // a format that is not written back keeps the ending short
  ArmCarrierSignal(true);
  SignalCarrierDrop();
  const int64_t before = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { PauseSeconds(3); }), 0);
  EXPECT_LT(clock.LocalMillis() - before, 1000);
}

// The fixed waits watch the line for a hang-up without reading it: the caller's bytes stay
// where they are, and the wait stops at the hang-up instead of its end.
class FixedWaitTest : public ServicesTest {
 protected:
  FixedWaitTest() { FreshCaller(); }
  // A caller on an open line with its carrier, the watch armed; the time counted from now.
  void FreshCaller() {
    line.line = MemoryLine{};
    RemoteCaller(true, true);
    doorSession.dropFile.kind =
        DropFileKind::GtuserBbs;  // nothing to write back: the ending adds no wait of its own
    ArmCarrierSignal(true);
    console.Clear();
    start = clock.LocalMillis();
    clock.ticksAdvanced = 0;
  }
  int64_t Elapsed() { return clock.LocalMillis() - start; }
  int64_t start = 0;
};

TEST_F(FixedWaitTest, AHangUpEndsPauseSecondsWhereItHappensAndTakesTheCarrierLostEnding) {
  for (int64_t at : {0, 1, 700, 2900}) {
    SCOPED_TRACE(at);
    FreshCaller();
    clock.fixedWaits = 0;
    line.Type("typed ahead");
    line.HangUpAt(start + at);
    EXPECT_EQ(ExpectExit([] { PauseSeconds(3); }), 0);
    EXPECT_EQ(Elapsed(), at);
    EXPECT_TRUE(line.line.HasInput()) << "nothing read";
    EXPECT_NE(Row(10).find("Carrier lost"), std::string::npos) << Row(10);
    EXPECT_FALSE(line.line.open) << "the ending closed the port";
    EXPECT_LE(clock.fixedWaits, 1) << "one wait, up to the hang-up";
  }
}

TEST_F(FixedWaitTest, CallersBytesAndKeysDoNotShortenAPause) {
  line.TypeAfter(100, "x");
  keyboard.PressAfter(200, 'k');
  clock.ticksAdvanced = 0;
  PauseSeconds(2);
  EXPECT_EQ(clock.ticksAdvanced, 36);
  EXPECT_TRUE(line.line.HasInput());
  EXPECT_EQ(keyboard.ReadKey(), 'k');
}

TEST_F(FixedWaitTest, DisarmedOrLocalAPauseRunsItsFullLength) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local);
    FreshCaller();
    ArmCarrierSignal(local);  // disarmed: the ending's own waits, after the carrier was lost
    doorSession.terminal.localMode = local ? 1 : 0;
    line.HangUpAt(start + 100);
    PauseSeconds(2);
    EXPECT_EQ(clock.ticksAdvanced, 36);
  }
}

TEST_F(FixedWaitTest, PauseOrLocalKeyEndsOnAHangUpAndLeavesTheEndingToItsCaller) {
  line.Type("abc");
  line.HangUpAt(start + 400);
  PauseOrLocalKey(2);  // returns: no carrier-lost ending here
  EXPECT_EQ(Elapsed(), 400);
  EXPECT_TRUE(line.line.HasInput());
  EXPECT_TRUE(line.line.open);

  FreshCaller();
  keyboard.PressAfter(300, ' ');
  PauseOrLocalKey(2);
  EXPECT_EQ(Elapsed(), 300) << "a key";
  start = clock.LocalMillis();
  PauseOrLocalKey(2);
  EXPECT_EQ(Elapsed(), 2000) << "neither";
}

TEST_F(FixedWaitTest, TheReopensWaitSeesAHangUpWhileThePortIsClosedAndDisarmed) {
  ArmCarrierSignal(false);
  line.ClosePort();
  line.HangUpAt(start + 250);
  EXPECT_TRUE(PauseWhileReopening(2));
  EXPECT_EQ(Elapsed(), 250);

  FreshCaller();
  ArmCarrierSignal(false);
  line.ClosePort();
  EXPECT_FALSE(PauseWhileReopening(2));
  EXPECT_EQ(clock.ticksAdvanced, 36);
}
