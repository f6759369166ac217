#pragma once
// Files read and written by position: a record file shared by the board's nodes under
// whole-file fcntl locks, and a plain file read at offsets.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/error_codes.h"

// How long a busy lock is waited for, and what else ends the wait.
struct LockWait {
  Clock* clock = nullptr;
  int hangUpFd = -1;             // readable once the caller has gone; -1 when there is none
  std::function<bool()> hungUp;  // asked after every wait while the lock is busy
  int64_t limitMillis = 30000;
};

// The lock wait gave up because hungUp() said so; the file is closed again.
struct LockWaitAbandoned : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An open record file holding a whole-file lock until it is destroyed: shared for reading,
// exclusive for writing. Records are numbered from 1; the count is the length divided by the
// record size, rounded half to even. fcntl locks belong to the process and drop when any of its
// descriptors of the file closes, so nobody opens the same file twice while holding one.
// Faults throw FileFault with location; name is the file's name in their messages.
class LockedRecordFile {
 public:
  enum class Mode { Read, Write };

  // Write creates the file. A busy lock is tried again after waits of 1 ms doubling to 100 ms
  // on wait.clock, watching wait.hangUpFd; it ends in LockWaitAbandoned once wait.hungUp()
  // answers true, and in a FileFault kDeviceTimeout once wait.limitMillis have passed.
  LockedRecordFile(const std::string& path, Mode mode, size_t recordSize, const std::string& name,
                   int16_t location, const LockWait& wait);
  ~LockedRecordFile();
  // Neither copied nor moved: closing the one descriptor is what ends the lock.
  LockedRecordFile(const LockedRecordFile&) = delete;
  LockedRecordFile& operator=(const LockedRecordFile&) = delete;

  int64_t Length() const;
  int32_t Count() const;
  // Record n, 1 <= n <= Count(); the last record of a file cut short reads as far as it goes and
  // the rest are zero bytes.
  void ReadRecord(int32_t n, uint8_t* out) const;
  // Records first.. into out (records * recordSize bytes); what lies past the end of the file
  // reads as zero bytes.
  void ReadRecords(int32_t first, size_t records, uint8_t* out) const;
  // Writes record n in place, 1 <= n <= Count() + 1 (one past the end appends; further would
  // leave a hole). A write that fails part-way past the old end is cut back to that end, so no
  // half record is left behind.
  void WriteRecord(int32_t n, const uint8_t* bytes) const;

 private:
  size_t ReadAt(uint8_t* out, size_t size, int64_t offset) const;
  [[noreturn]] void Fault(int err, const std::string& what) const;
  [[noreturn]] void BadRecord(int32_t n) const;
  void TakeLock(short type, const LockWait& wait);

  int fd_ = -1;
  size_t recordSize_;
  std::string name_;
  int16_t location_;
};

// A file opened for reading by position (the board's table read back page by page). Faults
// throw FileFault with location.
class PositionalReader {
 public:
  PositionalReader(const std::string& path, const std::string& name, int16_t location);
  ~PositionalReader();
  PositionalReader(const PositionalReader&) = delete;
  PositionalReader& operator=(const PositionalReader&) = delete;

  // Up to size bytes at offset; fewer only at the end of the file.
  size_t ReadAt(char* out, size_t size, int64_t offset) const;

 private:
  int fd_ = -1;
  std::string name_;
  int16_t location_;
};
