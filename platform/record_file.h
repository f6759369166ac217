#pragma once
// Files read and written by position: a record file shared by the board's nodes under
// whole-file fcntl locks, searched a block at a time, and a plain file read at offsets and by
// lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/error_codes.h"

// How long a busy lock is waited for, and what else ends the wait.
struct LockWait {
  Clock* clock = nullptr;
  int hangUpFd = -1;             // readable once the caller has gone; -1 when there is none
  std::function<bool()> hungUp;  // asked after every wait while the lock is busy
  int64_t limitMillis = 30000;
  // Another descriptor the wait watches (the node's watchers), and what is done after each
  // wait so that what woke it is taken; -1 and empty when there is none.
  int serviceFd = -1;
  std::function<void()> service;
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

  // Write creates the file; only a regular file is opened (a FIFO, a device or a directory
  // under the name throws FileFault kPathFileAccessError). A file replaced under the name while
  // the lock was waited for is let go and the new one opened and locked. A busy lock is tried
  // again after waits of 1 ms doubling to 100 ms on wait.clock, watching wait.hangUpFd; it ends
  // in LockWaitAbandoned once wait.hungUp() answers true, and in a FileFault kDeviceTimeout once
  // wait.limitMillis have passed.
  LockedRecordFile(const std::string& path, Mode mode, size_t recordSize, const std::string& name,
                   int16_t location, const LockWait& wait);
  ~LockedRecordFile();
  // Neither copied nor moved: closing the one descriptor is what ends the lock.
  LockedRecordFile(const LockedRecordFile&) = delete;
  LockedRecordFile& operator=(const LockedRecordFile&) = delete;

  int64_t Length() const;
  int32_t Count() const;
  size_t RecordSize() const { return recordSize_; }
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

// The first of records 1..Count() for which matches(record bytes as a string_view) is true,
// read perRead records at a time; nullopt when none is.
template <typename Match>
std::optional<int32_t> FindRecord(const LockedRecordFile& file, size_t perRead, Match&& matches) {
  const int32_t count = file.Count();
  const size_t recordSize = file.RecordSize();
  perRead = perRead > 0 ? perRead : 1;
  std::vector<uint8_t> block(perRead * recordSize);
  for (int64_t at = 1; at <= count; at += static_cast<int64_t>(perRead)) {
    const auto first = static_cast<int32_t>(at);
    const size_t left = static_cast<size_t>(count) - static_cast<size_t>(first) + 1;
    const size_t records = perRead < left ? perRead : left;
    file.ReadRecords(first, records, block.data());
    for (size_t i = 0; i < records; ++i) {
      const std::string_view record(reinterpret_cast<const char*>(block.data() + i * recordSize),
                                    recordSize);
      if (matches(record)) return first + static_cast<int32_t>(i);
    }
  }
  return std::nullopt;
}

// Appends text to the file at path (created when missing) under a whole-file write lock, waited
// for as LockedRecordFile waits, so the lines of nodes that end at once never mix. The file is
// opened and closed each time: one that was rotated away is simply made again. A write cut short
// (a full disk) cuts the file back to where it ended, so a line is there whole or not at all.
// Throws FileFault with location, name in its messages; a FIFO or a device under the name is
// refused.
void AppendUnderLock(const std::string& path, std::string_view text, const std::string& name,
                     int16_t location, const LockWait& wait);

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

// The lines of a text file as a DOS program reads them: split at each LF, a CR before it (or at
// the end of a last line without one) dropped. visit(offset, head, length) gets where the line
// starts, its first headWidth characters at most and its length; it returns false to stop. The
// file is read 64 KB at a time, so a line of any length costs no more than its head. from, a
// line's start, goes on from there.
template <typename Visit>
void ScanLines(const PositionalReader& file, size_t headWidth, Visit&& visit, int64_t from = 0) {
  std::string buffer(65536, '\0');
  std::string head;  // the line's first headWidth + 1 bytes, its CR included
  int64_t at = from, lineStart = from, rawLength = 0;
  char last = '\0';
  auto finish = [&] {
    const auto length = static_cast<size_t>(rawLength - (last == '\r' ? 1 : 0));
    head.resize(std::min({head.size(), length, headWidth}));
    return visit(lineStart, std::string_view(head), length);
  };
  for (;;) {
    const size_t got = file.ReadAt(buffer.data(), buffer.size(), at);
    if (got == 0) break;
    size_t pos = 0;
    while (pos < got) {
      const char* lf = static_cast<const char*>(std::memchr(buffer.data() + pos, '\n', got - pos));
      const size_t end = lf != nullptr ? static_cast<size_t>(lf - buffer.data()) : got;
      if (end > pos) {
        const size_t room = headWidth + 1 > head.size() ? headWidth + 1 - head.size() : 0;
        head.append(buffer, pos, std::min(room, end - pos));
        rawLength += static_cast<int64_t>(end - pos);
        last = buffer[end - 1];
      }
      if (lf == nullptr) break;
      if (!finish()) return;
      lineStart = at + static_cast<int64_t>(end) + 1;
      rawLength = 0;
      head.clear();
      last = '\0';
      pos = end + 1;
    }
    at += static_cast<int64_t>(got);
  }
  if (rawLength > 0) finish();
}
