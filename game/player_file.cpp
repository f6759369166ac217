#include "game/player_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// Counters stay inside what four characters can hold: " 999" by the number-text rule, then
// "1000".."9999" without the blank, and "-999" at the bottom.
constexpr int64_t kCounterLow = -999;
constexpr int64_t kCounterHigh = 9999;

// BASIC's "Bad record number".
constexpr int16_t kBadRecordNumber = 63;

// Records scanned per read while looking for the caller: 1000 records, 180,000 bytes.
constexpr size_t kScanRecords = 1000;

std::string PlayerPath() {
  return ResolvePath(kPlayerFileName);
}

[[noreturn]] void Fault(int err, const std::string& what) {
  ThrowFileFault(err, what + " " + kPlayerFileName, kPlayerFileLocation);
}

// An open player.dat holding a whole-file fcntl lock: a read lock for lookups, a write lock for
// every change. fcntl locks are per process and drop when any descriptor of the file closes, so
// no operation opens the file twice while it holds one.
class LockedFile {
 public:
  enum class Mode { Read, Write };

  explicit LockedFile(Mode mode) {
    const std::string path = PlayerPath();
    fd_ = mode == Mode::Write ? open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                              : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fault(errno, "open");
    struct flock lock {};
    lock.l_type = mode == Mode::Write ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    while (fcntl(fd_, F_SETLKW, &lock) != 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      close(fd_);
      Fault(err, "lock");
    }
  }
  ~LockedFile() { close(fd_); }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  off_t Length() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) Fault(errno, "stat");
    return st.st_size;
  }

  int32_t Count() const {
    return ClampInt32(RoundHalfEven(static_cast<double>(Length()) / kWrestlerRecordSize));
  }

  // Reads up to size bytes at offset; fewer only at the end of the file.
  size_t ReadAt(uint8_t* out, size_t size, off_t offset) const {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = pread(fd_, out + done, size - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fault(errno, "read");
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  // Writes one whole record in place. A write that fails part-way past the old end of the file
  // is cut back to that end, so no half record is left behind; records before it are untouched.
  void WriteAt(const RecordBytes& bytes, off_t offset) const {
    const off_t oldLength = Length();
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int err = errno;
        if (Length() > oldLength && ftruncate(fd_, oldLength) != 0) {
        }
        Fault(err, "write");
      }
      done += static_cast<size_t>(n);
    }
  }

  WrestlerRecord Read(int32_t n) const {
    if (n < 1 || n > Count()) {
      throw FileFault(kBadRecordNumber, kPlayerFileLocation,
                      "record " + std::to_string(n) + " of " + kPlayerFileName);
    }
    // The last record of a file cut short reads as far as it goes; the rest are zero bytes.
    RecordBytes bytes{};
    ReadAt(bytes.data(), bytes.size(), Offset(n));
    return DecodeRecord(bytes.data());
  }

  void Write(int32_t n, const WrestlerRecord& record) const {
    // Up to one past the end: a record beyond that would leave a hole of zero bytes.
    if (n < 1 || n > Count() + 1) {
      throw FileFault(kBadRecordNumber, kPlayerFileLocation,
                      "record " + std::to_string(n) + " of " + kPlayerFileName);
    }
    WriteAt(EncodeRecord(record), Offset(n));
  }

  static off_t Offset(int32_t n) { return static_cast<off_t>(n - 1) * kWrestlerRecordSize; }

 private:
  int fd_ = -1;
};

WrestlerRecord SeedRecord(const char* owner, const char* name, int16_t alignment, int16_t object,
                          const char* crowdTaunt, const char* opponentTaunt, bool ascending,
                          int16_t objectTime, int16_t restTime) {
  WrestlerRecord r;
  r.OwnerName = owner;
  r.WrestlerName = name;
  r.Wins = r.Losses = r.Score = "0";
  r.Alignment = alignment;
  r.IllegalObject = object;
  r.CrowdTaunt = crowdTaunt;
  r.OpponentTaunt = opponentTaunt;
  for (int i = 0; i < 10; ++i) r.MoveScript[i] = static_cast<int16_t>(ascending ? i + 1 : 10 - i);
  r.ObjectTime = objectTime;
  r.RestTime = restTime;
  return r;
}

// The stored field, trimmed, equals the wanted name; no copy is made of the 30 bytes.
bool SameOwner(std::string_view stored, std::string_view wanted) {
  return stored.substr(0, wanted.size()) == wanted &&
         stored.find_first_not_of(' ', wanted.size()) == std::string_view::npos;
}

std::string CounterFor(int64_t value) {
  value = std::clamp(value, kCounterLow, kCounterHigh);
  return value > 999 ? FixedField(PlainNumber(value), 4) : CounterText(value);
}

// One side of a result: the counters of the wrestler whose strength is mine.
void CountResult(WrestlerRecord& r, int16_t mine, int16_t theirs) {
  int64_t wins = std::clamp(CounterValue(r.Wins), kCounterLow, kCounterHigh);
  int64_t losses = std::clamp(CounterValue(r.Losses), kCounterLow, kCounterHigh);
  if (theirs < mine) {
    wins = std::min(wins + 1, kCounterHigh);
    r.Wins = CounterFor(wins);
  }
  if (mine < theirs) {
    losses = std::min(losses + 1, kCounterHigh);
    r.Losses = CounterFor(losses);
  }
  r.Score = CounterFor(wins - losses);
}

}  // namespace

void SeedPlayerFile() {
  LockedFile file(LockedFile::Mode::Write);
  // Two nodes starting on a missing file at once: the second finds it seeded.
  if (file.Length() != 0) return;
  file.Write(1, SeedRecord("DUMMY1", "The Bullet", 2, 3, "You Red Neck Hicks Shut Up!!",
                           "I'm gonna kick your butt boy!", true, 75, 25));
  file.Write(2,
             SeedRecord("DUMMY2", "Universal Heart Throb", 1, 1, "Get Out Of My Face You Idiots!!",
                        "You're Going Down !", false, 25, 75));
}

std::optional<int32_t> FindCallerRecord(const std::string& userName) {
  if (!FileExists(kPlayerFileName)) return std::nullopt;
  // The stored form of the name: a user name over 30 characters is found by its first 30.
  const std::string wanted = TrimRight(FixedField(userName, 30));
  LockedFile file(LockedFile::Mode::Read);
  const int32_t count = file.Count();
  std::vector<uint8_t> block(kScanRecords * kWrestlerRecordSize);
  for (int32_t first = 1; first <= count; first += static_cast<int32_t>(kScanRecords)) {
    const size_t records = std::min<size_t>(kScanRecords, static_cast<size_t>(count - first + 1));
    const size_t want = records * kWrestlerRecordSize;
    const size_t got = file.ReadAt(block.data(), want, LockedFile::Offset(first));
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(got),
              block.begin() + static_cast<std::ptrdiff_t>(want), 0);
    for (size_t i = 0; i < records; ++i) {
      const std::string_view owner(
          reinterpret_cast<const char*>(block.data() + i * kWrestlerRecordSize), 30);
      if (SameOwner(owner, wanted)) return first + static_cast<int32_t>(i);
    }
  }
  return std::nullopt;
}

WrestlerRecord ReadRecord(int32_t n) {
  LockedFile file(LockedFile::Mode::Read);
  return file.Read(n);
}

void WriteRecord(int32_t n, const WrestlerRecord& record) {
  LockedFile file(LockedFile::Mode::Write);
  file.Write(n, record);
}

int32_t RecordCount() {
  if (!FileExists(kPlayerFileName)) return 0;
  LockedFile file(LockedFile::Mode::Read);
  return file.Count();
}

std::vector<WrestlerRecord> ReadAllRecords() {
  std::vector<WrestlerRecord> records;
  if (!FileExists(kPlayerFileName)) return records;
  LockedFile file(LockedFile::Mode::Read);
  const int32_t count = file.Count();
  // A last record cut short reads as far as it goes, the rest zero bytes, as ReadRecord does.
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kWrestlerRecordSize, 0);
  file.ReadAt(bytes.data(), bytes.size(), 0);
  records.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    records.push_back(DecodeRecord(bytes.data() + static_cast<size_t>(i) * kWrestlerRecordSize));
  }
  return records;
}

int32_t AppendRecord(const WrestlerRecord& record) {
  LockedFile file(LockedFile::Mode::Write);
  const int32_t n = file.Count() + 1;
  file.Write(n, record);
  return n;
}

void RecordMatchResult(int32_t callerRecord, int32_t opponentRecord, int16_t callerStrength,
                       int16_t opponentStrength) {
  // Both sides under one lock, each re-read under it, so a result another node recorded
  // meanwhile still counts and no reader sees one side updated without the other.
  LockedFile file(LockedFile::Mode::Write);
  WrestlerRecord caller = file.Read(callerRecord);
  CountResult(caller, callerStrength, opponentStrength);
  file.Write(callerRecord, caller);
  WrestlerRecord opponent = file.Read(opponentRecord);
  CountResult(opponent, opponentStrength, callerStrength);
  file.Write(opponentRecord, opponent);
}
