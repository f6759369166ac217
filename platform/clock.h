#pragma once
// The board's wall clock: time of day, date and the PC's 18.2 Hz tick counter.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 00:00 of the local wall clock (time zone already applied).
  virtual int64_t LocalMillis() = 0;
  // Microseconds of the same clock, for random seeds finer than a tick.
  virtual int64_t LocalMicros() { return LocalMillis() * 1000; }
  // Blocks until one of fds is readable or millis have passed; fds may be empty.
  virtual void WaitReadable(std::span<const int> fds, int64_t millis) = 0;
  // The fixed waits' block: as WaitReadable, but fds never include the caller's input (the
  // line's hang-up descriptor, the local keyboard), so bytes the caller types do not end it.
  virtual void WaitForHangUp(std::span<const int> fds, int64_t millis) {
    WaitReadable(fds, millis);
  }
};

// The time zone's offset from UTC, looked up again at each new minute of the clock (and when the
// clock steps back), so a daylight-saving change shows within a minute at one lookup a minute.
class ZoneOffset {
 public:
  using Lookup = std::function<int64_t(int64_t utcSeconds)>;
  explicit ZoneOffset(Lookup lookup = SystemZoneOffset) : lookup_(std::move(lookup)) {}
  int64_t SecondsAt(int64_t utcSeconds);
  // The host's offset (localtime_r's tm_gmtoff).
  static int64_t SystemZoneOffset(int64_t utcSeconds);

 private:
  Lookup lookup_;
  int64_t offset_ = 0;
  int64_t from_ = 0, until_ = 0;  // the minute the offset was looked up in; empty at first
};

class SystemClock final : public Clock {
 public:
  int64_t LocalMillis() override;
  int64_t LocalMicros() override;
  void WaitReadable(std::span<const int> fds, int64_t millis) override;

 private:
  ZoneOffset zone_;
};

struct LocalTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
};

LocalTime BreakDown(int64_t localMillis);
int64_t LocalMillisOf(const LocalTime& t);

int32_t SecondOfDay(Clock& clock);           // hours * 3600 + minutes * 60 + seconds
int32_t SecondOfDayAt(int64_t localMillis);  // the same, of a time already read
int16_t MinuteOfDay(Clock& clock);           // hours * 60 + minutes
std::string TimeText(Clock& clock);          // "HH:MM:SS"
std::string HourMinuteText(Clock& clock);    // "HH:MM"
std::string DateText(Clock& clock);          // "MM-DD-YYYY"
// The PC timer ran at 1193180 / 65536 Hz (about 18.2 ticks a second).
int64_t Ticks(Clock& clock);
int64_t MillisOfTick(int64_t tick);
