#include "door/services.h"

#include "serial/serial_line.h"
#include "tests/support/door_fixture.h"

class ServicesTest : public DoorTest {};

TEST_F(ServicesTest, PauseWaitsItsTicksAndFlushesTheScreenFirst) {
  const int presents = renderer.presents;
  const int64_t before = clock.LocalMillis();
  PauseSeconds(3);
  EXPECT_EQ(clock.ticksAdvanced, 54);
  EXPECT_NEAR(clock.LocalMillis() - before, 54 * 1000 * 65536LL / 1193180, 60);
  EXPECT_GT(renderer.presents, presents);
}

TEST_F(ServicesTest, AHangUpEndsAPauseAtOnce) {
  RemoteCaller(true, true);
  dropFileKind = 9;  // a format that is not written back keeps the ending short
  ArmCarrierSignal(true);
  SignalCarrierDrop();
  const int64_t before = clock.LocalMillis();
  EXPECT_EQ(ExpectExit([] { PauseSeconds(3); }), 0);
  EXPECT_LT(clock.LocalMillis() - before, 1000);
}
