#include "platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/descriptors.h"
#include "tests/support/fakes.h"

namespace {

TEST(ClockTest, BreakDownAndLocalMillisOfAreInverse) {
  const LocalTime cases[] = {
      {1970, 1, 1, 0, 0, 0, 0},    {1999, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 12, 0, 0, 0},
      {2026, 12, 22, 10, 0, 0, 0}, {2100, 3, 1, 0, 0, 1, 5},        {1969, 12, 31, 23, 0, 0, 0},
  };
  for (const LocalTime& t : cases) {
    const LocalTime back = BreakDown(LocalMillisOf(t));
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.hour, t.hour);
    EXPECT_EQ(back.minute, t.minute);
    EXPECT_EQ(back.second, t.second);
    EXPECT_EQ(back.millis, t.millis);
  }
  EXPECT_EQ(LocalMillisOf({1970, 1, 2, 0, 0, 0, 0}), 86400000);
}

TEST(ClockTest, TextsOfTheTimeOfDayAndAcrossMidnight) {
  FakeClock clock(LocalMillisOf({2026, 12, 31, 23, 59, 59, 500}));
  EXPECT_EQ(TimeText(clock), "23:59:59");
  EXPECT_EQ(HourMinuteText(clock), "23:59");
  EXPECT_EQ(DateText(clock), "12-31-2026");
  EXPECT_EQ(SecondOfDay(clock), 86399);
  EXPECT_EQ(MinuteOfDay(clock), 1439);

  clock.Advance(500);
  EXPECT_EQ(TimeText(clock), "00:00:00");
  EXPECT_EQ(DateText(clock), "01-01-2027");
  EXPECT_EQ(SecondOfDay(clock), 0);
  EXPECT_EQ(MinuteOfDay(clock), 0);

  clock.SetTime(7, 5, 3);
  EXPECT_EQ(TimeText(clock), "07:05:03");
  EXPECT_EQ(SecondOfDay(clock), 7 * 3600 + 5 * 60 + 3);
}

TEST(ClockTest, TicksCountAtThePcTimerRate) {
  FakeClock clock(0);
  EXPECT_EQ(Ticks(clock), 0);
  clock.Set(1000);
  EXPECT_EQ(Ticks(clock), 18);  // 18.2 a second
  clock.Set(3600 * 1000);
  EXPECT_EQ(Ticks(clock), 65543);  // the BIOS counted 1573040 a day
  for (int64_t tick : {1, 17, 18, 1000, 65543}) {
    clock.Set(MillisOfTick(tick));
    EXPECT_EQ(Ticks(clock), tick);
    clock.Set(MillisOfTick(tick) - 1);
    EXPECT_EQ(Ticks(clock), tick - 1);
  }
}

TEST(ClockTest, SystemClockWaitReturnsWhenADescriptorIsReadable) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const OwnedFd ends[] = {OwnedFd(fds[0]), OwnedFd(fds[1])};
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  SystemClock clock;
  const int64_t start = clock.LocalMillis();
  const int wait[] = {fds[0]};
  clock.WaitReadable(wait, 5000);
  EXPECT_LT(clock.LocalMillis() - start, 1000);
}

// The time zone is looked up once a minute, not on every reading of the clock, and a change of
// offset (daylight saving) still shows within that minute.
TEST(ClockTest, ZoneOffsetIsLookedUpOncePerMinuteAndFollowsAChange) {
  const int64_t base = 1'800'000'000 - 1'800'000'000 % 60;  // a minute's start
  struct Case {
    int64_t changeAt;  // from here on the zone says +3600 instead of 0
    int64_t seenBy;    // the first second the cache gives the new offset
  } cases[] = {
      {base + 7200, base + 7200},       // on the hour, as daylight saving changes: at once
      {base + 7200 + 17, base + 7260},  // anywhere else: by the next minute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changeAt - base);
    int lookups = 0;
    ZoneOffset zone([&](int64_t utc) {
      ++lookups;
      return utc >= c.changeAt ? int64_t{3600} : int64_t{0};
    });
    for (int64_t t = base; t < base + 3 * 3600; t += 1) {
      for (int reads = 0; reads < 3; ++reads) {  // several readings a second
        ASSERT_EQ(zone.SecondsAt(t), t >= c.seenBy ? 3600 : 0) << t - base;
      }
    }
    EXPECT_EQ(lookups, 3 * 60);
    // A clock set back is looked up again at once.
    EXPECT_EQ(zone.SecondsAt(base), 0);
    EXPECT_EQ(lookups, 3 * 60 + 1);
  }
}

TEST(ClockTest, SystemClockGivesTheHostsLocalTime) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved != nullptr ? saved : "";
  setenv("TZ", "XST-5", 1);  // five hours east of UTC, no zone files needed
  tzset();
  SystemClock clock;
  const int64_t expected = (static_cast<int64_t>(time(nullptr)) + 5 * 3600) * 1000;
  EXPECT_NEAR(static_cast<double>(clock.LocalMillis()), static_cast<double>(expected), 2000);
  if (saved != nullptr) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
