#include "door/watch.h"

#include <gtest/gtest.h>

#include "door/hang_up.h"
#include "door/time_accounting.h"
#include "tests/support/door_fixture.h"

namespace {

class WatchTest : public DoorTest {
 protected:
  WatchTest() {
    RemoteCaller(true, true);
    ArmCarrierSignal(true);
    doorSession.timing.inactivitySeconds = 15000;
    doorSession.board.bbsName = "Night Owl";
    callerInfo.comPort = 1;
    callerInfo.baudText = "38400";
    callerInfo.minutesAllowed = 60;
    callerInfo.minutesLeft = 60;
    doorSession.timing.doorStartMinute = MinuteOfDay(clock);
    callerInfo.loginMinute = doorSession.timing.doorStartMinute;
    doorSession.dropFile.kind = DropFileKind::Door32Sys;  // DOOR32.SYS: nothing to write back, so
                                                          // the ending adds nothing here
  }
  int32_t Now() { return SecondOfDay(clock); }
  // Runs one pass of the watch with the last key idle seconds ago.
  int32_t WatchAfterIdle(int32_t idle) {
    int32_t lastKey = Now() - idle;
    WatchSessionAt(lastKey, SecondOfDay(TheClock()));
    return lastKey;
  }
};

TEST_F(WatchTest, KeyboardTimeoutNamesTheLimitInMinutesAndHundredths) {
  struct Case {
    int16_t limit;
    int32_t idle;
    const char* text;  // nullptr: no time-out
  } cases[] = {
      {15000, 15001, "Keyboard timeout after 250.0 minutes . . ."}, {15000, 15000, nullptr},
      {30, 301, "Keyboard timeout after 5.0 minutes . . ."},  // below 60 counts as 300
      {90, 91, "Keyboard timeout after 1.50 minutes . . ."},        {90, 90, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idle);
    RemoteCaller(true, true);  // the previous case's ending closed the port
    doorSession.timing.inactivitySeconds = c.limit;
    const int64_t before = clock.LocalMillis();
    if (c.text == nullptr) {
      WatchAfterIdle(c.idle);
      EXPECT_EQ(Sent(), "");
      continue;
    }
    EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(c.idle); }), 0);
    const std::string sent = Sent();
    EXPECT_NE(sent.find(c.text), std::string::npos) << Visible(sent);
    EXPECT_NE(sent.find('\a'), std::string::npos) << "with the bell";
    EXPECT_NE(Screen().find(c.text), std::string::npos) << Screen();
    EXPECT_GE(clock.LocalMillis() - before, 2950) << "a 3-second wait (54 ticks) before the end";
    console.Clear();
  }
}

TEST_F(WatchTest, TimeUsedUpEndsTheSession) {
  callerInfo.minutesLeft = 1;
  EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(5); }), 0);
  const std::string sent = Sent();
  EXPECT_NE(sent.find("Sorry, but your time has expired!"), std::string::npos) << Visible(sent);
  EXPECT_NE(Screen().find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(WatchTest, AccountingFollowsTheSysopsTimeKeysAndTheClock) {
  callerInfo.minutesAllowed = 3;
  clock.Advance(2 * 60000);
  UpdateTimeAccounting();
  EXPECT_EQ(callerInfo.minutesLeft, 1);
  EXPECT_EQ(callerInfo.minutesUsed, 2);
  EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(1); }), 0) << "the next pass ends it";

  callerInfo.minutesAllowed = 60;
  doorSession.timing.sysopTimeAdjust = -10;  // Up arrow twice
  UpdateTimeAccounting();
  EXPECT_EQ(callerInfo.minutesLeft, 68);
  doorSession.timing.sysopTimeAdjust = 5;  // Down arrow once
  UpdateTimeAccounting();
  EXPECT_EQ(callerInfo.minutesLeft, 53);
  doorSession.timing.sysopTimeAdjust = 100;
  UpdateTimeAccounting();
  EXPECT_EQ(callerInfo.minutesLeft, 0) << "never below 0";
}

TEST_F(WatchTest, MidnightCrossing) {
  clock.SetTime(23, 50, 0);
  doorSession.timing.doorStartMinute = MinuteOfDay(clock);
  callerInfo.loginMinute = 1420;
  callerInfo.minutesAllowed = 60;
  clock.Advance(20 * 60000);  // 00:10 the next day
  UpdateTimeAccounting();
  EXPECT_EQ(callerInfo.minutesUsed, 30);
  EXPECT_EQ(callerInfo.minutesLeft, 40) << "20 minutes in the door";

  // A last key at 23:59:50 seen after midnight: negative idle, no time-out and no reopen.
  clock.SetTime(0, 0, 52);
  doorSession.timing.inactivitySeconds = 60;
  int32_t lastKey = 23 * 3600 + 59 * 60 + 50;
  WatchSessionAt(lastKey, SecondOfDay(TheClock()));
  EXPECT_EQ(line.line.opens, 1);
  EXPECT_EQ(Sent(), "");
}

TEST_F(WatchTest, ReopenInTheIdleWindowsKeepsACallerWithCarrier) {
  for (int32_t idle : {52, 110, 115}) {
    SCOPED_TRACE(idle);
    const int opens = line.line.opens;
    const int64_t before = clock.LocalMillis();
    WatchAfterIdle(idle);
    EXPECT_EQ(line.line.opens, opens + 1);
    EXPECT_TRUE(line.line.open);
    EXPECT_TRUE(CarrierSignalArmed());
    EXPECT_EQ(doorSession.terminal.localMode, 0);
    EXPECT_GE(clock.LocalMillis() - before, 1940) << "2 seconds (36 ticks) between close and open";
  }
  for (int32_t idle : {49, 56, 109, 116}) {
    const int opens = line.line.opens;
    WatchAfterIdle(idle);
    EXPECT_EQ(line.line.opens, opens) << idle;
  }
}

// Twice in an idle stretch, once in each window: the passes after a window's reopen (the idle
// time still in the window) leave the line alone, and a new key starts a new stretch.
TEST_F(WatchTest, ReopenOncePerWindowOfAnIdleStretch) {
  int32_t lastKey = Now() - 50;
  const int opens = line.line.opens;
  struct Pass {
    int32_t idle;
    int reopened;  // opens so far in this stretch
  } passes[] = {{50, 1}, {52, 1}, {55, 1}, {60, 1}, {110, 2}, {113, 2}, {115, 2}, {200, 2}};
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.idle);
    clock.Set(clock.LocalMillis() + 1000 * (lastKey + p.idle - Now()));
    WatchSessionAt(lastKey, SecondOfDay(TheClock()));
    EXPECT_EQ(line.line.opens - opens, p.reopened);
    EXPECT_GT(NextWatchDeadline(lastKey), clock.LocalMillis()) << "nothing due now";
  }
  lastKey = Now() - 51;  // a key, then 51 idle seconds
  WatchSessionAt(lastKey, SecondOfDay(TheClock()));
  EXPECT_EQ(line.line.opens - opens, 3);

  ResetDoorState();  // a fresh session forgets the windows
  RemoteCaller(true, true);
  doorSession.timing.inactivitySeconds = 15000;
  callerInfo.minutesLeft = 60;
  const int before = line.line.opens;
  WatchSessionAt(lastKey, SecondOfDay(TheClock()));
  EXPECT_EQ(line.line.opens, before + 1);
}

// The port is closed for 2 seconds; a caller who hangs up meanwhile ends the door at once.
TEST_F(WatchTest, HangUpWhileThePortIsClosedEndsTheSessionThen) {
  const int64_t start = clock.LocalMillis();
  line.HangUpAt(start + 600);
  EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(50); }), 0);
  EXPECT_EQ(clock.LocalMillis() - start, 600);
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Night Owl");
}

TEST_F(WatchTest, ReopenWithoutCarrierOrFossilEndsTheSession) {
  line.line.HangUp();
  EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(50); }), 0);
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Night Owl");
  EXPECT_FALSE(CarrierSignalArmed());

  ResetDoorState();
  RemoteCaller(true, true);
  doorSession.dropFile.kind = DropFileKind::Door32Sys;
  doorSession.port.fossilMode = 1;
  doorSession.timing.inactivitySeconds = 15000;
  callerInfo.minutesLeft = 60;
  line.line.fossilPresent = false;
  EXPECT_EQ(ExpectExit([&] { WatchAfterIdle(50); }), 0);
  EXPECT_NE(Screen().find("Fossil driver not initialized!"), std::string::npos);
}

TEST_F(WatchTest, LocalSessionNeverTouchesTheLine) {
  LocalSession();
  callerInfo.baudText = "LOCAL";
  const int opens = line.line.opens;
  WatchAfterIdle(52);
  WatchAfterIdle(112);
  EXPECT_EQ(line.line.opens, opens);
  EXPECT_TRUE(line.line.open);
}

TEST_F(WatchTest, CarrierLostShowsTheBoardOnTheLocalScreenOnlyAndDisarms) {
  EXPECT_EQ(ExpectExit([] { RaiseCarrierLost(); }), 0);
  EXPECT_EQ(Sent().find("Carrier lost"), std::string::npos);
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Night Owl");
  EXPECT_EQ(console.At(10, 20).attr, 0x0C);
  EXPECT_EQ(console.At(10, 37).attr, 0x0B);
  EXPECT_FALSE(CarrierSignalArmed());
}

TEST_F(WatchTest, CarrierEventRunsOnlyWhileArmed) {
  ArmCarrierSignal(false);
  ClearCarrierDrop();
  SignalCarrierDrop();
  CheckCarrierEvent();  // disarmed: nothing pending, nothing happens

  ArmCarrierSignal(true);
  SignalCarrierDrop();
  EXPECT_EQ(ExpectExit([] { CheckCarrierEvent(); }), 0);
  EXPECT_FALSE(CarrierDropPending());
}

TEST_F(WatchTest, NextDeadlineIsTheNextThingTheWatchDoes) {
  const int64_t now = clock.LocalMillis();  // 10:00:00, a 30-second mark
  struct Case {
    int32_t idle;
    int16_t limit;
    bool local;
    int64_t wake;  // after now, in milliseconds
  } cases[] = {
      {0, 15000, false, 30000},    // next status mark
      {45, 15000, false, 5000},    // reopen window at 50
      {100, 15000, false, 10000},  // reopen window at 110
      {52, 15000, false, 0},       // inside a window: now
      {45, 15000, true, 30000},    // no reopen locally
      {290, 300, false, 11000},    // the time-out at 301 idle seconds
      {301, 300, false, 0},
  };
  for (const Case& c : cases) {
    doorSession.timing.inactivitySeconds = c.limit;
    doorSession.terminal.localMode = c.local ? 1 : 0;
    EXPECT_EQ(NextWatchDeadline(Now() - c.idle) - now, c.wake) << c.idle;
  }
  callerInfo.minutesLeft = 1;
  EXPECT_EQ(NextWatchDeadline(Now()), now);
}

// An idle caller costs a wake-up only at the deadlines: over ten minutes, the 20 status marks and
// the starts of the two reopen windows.
TEST_F(WatchTest, IdleDoorWakesOnlyAtDeadlines) {
  int32_t lastKey = Now();
  const int64_t end = clock.LocalMillis() + 600000;
  int wakes = 0, passes = 0;
  while (clock.LocalMillis() < end && passes < 1000) {
    ++passes;
    WatchSessionAt(lastKey, SecondOfDay(TheClock()));
    const int64_t next = NextWatchDeadline(lastKey);
    if (next <= clock.LocalMillis()) continue;
    clock.Set(next);
    ++wakes;
  }
  EXPECT_EQ(wakes, 22);
  // One reopen per window, though the idle time stays in it for passes after the reopen.
  EXPECT_EQ(line.line.opens, 1 + 1 + 1);
}

}  // namespace
