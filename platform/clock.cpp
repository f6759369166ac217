/*
 * Reads the host's time as local wall-clock milliseconds and converts between that count, calendar
 * dates, seconds of the day and PC timer ticks. SystemClock adds a cached zone offset to the UTC
 * time; the helpers that take a Clock work only from its LocalMillis, so they follow whatever
 * clock they are given. BreakDown and LocalMillisOf undo each other over the same day count.
 */
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

int64_t DaysFromCivil(int y, int m, int d) {
  // Howard Hinnant's days-from-civil algorithm (public domain formulation).
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The shifted year starts in March, which puts the leap day last, so one formula covers the
  // month lengths: 1 January is day 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t ZoneOffset::SystemZoneOffset(int64_t utcSeconds) {
  tm local{};
  const auto secs = static_cast<time_t>(utcSeconds);
  localtime_r(&secs, &local);
  return local.tm_gmtoff;
}

int64_t ZoneOffset::SecondsAt(int64_t utcSeconds) {
  if (utcSeconds < from_ || utcSeconds >= until_) {
    offset_ = lookup_(utcSeconds);
    // Second 125 gives the minute from 120 up to 180. Taking the remainder twice keeps the start
    // at or before a negative time as well.
    from_ = utcSeconds - ((utcSeconds % 60) + 60) % 60;
    until_ = from_ + 60;
  }
  return offset_;
}

int64_t SystemClock::LocalMicros() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return (static_cast<int64_t>(tv.tv_sec) + zone_.SecondsAt(tv.tv_sec)) * 1000000 + tv.tv_usec;
}

int64_t SystemClock::LocalMillis() {
  return LocalMicros() / 1000;
}

void SystemClock::WaitReadable(std::span<const int> fds, int64_t millis) {
  std::vector<pollfd> pfds;
  for (int fd : fds) {
    if (fd >= 0) pfds.push_back({fd, POLLIN, 0});
  }
  // poll takes a negative timeout as no limit, so a deadline already past becomes a wait of zero.
  if (millis < 0) millis = 0;
  // A signal (carrier hang-up) ends the wait early, which is what the door wants.
  poll(pfds.data(), pfds.size(), static_cast<int>(millis > 86400000 ? 86400000 : millis));
}

LocalTime BreakDown(int64_t localMillis) {
  // Rounds down, not toward zero, so the rest of the day is never negative: -1 gives day -1 and a
  // rest of 86399999, which is 23:59:59.999 on 31 December 1969.
  int64_t days =
      localMillis >= 0 ? localMillis / 86400000 : -((-localMillis + 86399999) / 86400000);
  int64_t rest = localMillis - days * 86400000;
  // Civil-from-days, the inverse of DaysFromCivil.
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  LocalTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  t.millis = static_cast<int>(rest % 1000);
  return t;
}

int64_t LocalMillisOf(const LocalTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400000 + t.hour * 3600000LL +
         t.minute * 60000LL + t.second * 1000LL + t.millis;
}

int32_t SecondOfDayAt(int64_t localMillis) {
  // Local millis count whole days from 1970, so the day's part needs no calendar.
  constexpr int64_t kMillisPerDay = 86400000;
  // The remainder of a negative time is negative: -1 becomes 86399999 and so second 86399.
  const int64_t inDay = localMillis % kMillisPerDay;
  return static_cast<int32_t>((inDay < 0 ? inDay + kMillisPerDay : inDay) / 1000);
}

int32_t SecondOfDay(Clock& clock) {
  return SecondOfDayAt(clock.LocalMillis());
}

int16_t MinuteOfDay(Clock& clock) {
  return static_cast<int16_t>(SecondOfDay(clock) / 60);
}

std::string TimeText(Clock& clock) {
  LocalTime t = BreakDown(clock.LocalMillis());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string HourMinuteText(Clock& clock) {
  return TimeText(clock).substr(0, 5);
}

std::string DateText(Clock& clock) {
  LocalTime t = BreakDown(clock.LocalMillis());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

int64_t Ticks(Clock& clock) {
  return clock.LocalMillis() * 1193180 / (65536LL * 1000);
}

// Tick 18 starts at millisecond 989: Ticks gives 17 at 988 and 18 at 989, so a wait until the
// returned time does not end a tick early.
int64_t MillisOfTick(int64_t tick) {
  // First millisecond at which Ticks() reaches tick (ceiling of the inverse).
  return (tick * 65536LL * 1000 + 1193180 - 1) / 1193180;
}
