#include "game/player_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "door/report_error.h"
#include "door/shared_file.h"
#include "game/circuit_journal.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/record_file.h"

namespace {

// Records scanned per read while looking for an owner: 1000 records, 180,000 bytes.
constexpr size_t kScanRecords = 1000;

using Mode = LockedRecordFile::Mode;

// player.dat under its lock; a caller gone while another node holds it is raised.
LockedRecordFile OpenPlayerFile(Mode mode) {
  return OpenSharedRecordFile(kPlayerFileName, mode, kWrestlerRecordSize, kLocationPlayerFile);
}

WrestlerRecord Read(const LockedRecordFile& file, int32_t n) {
  RecordBytes bytes{};
  file.ReadRecord(n, bytes.data());
  return DecodeRecord(bytes.data());
}

void Write(const LockedRecordFile& file, int32_t n, const WrestlerRecord& record) {
  file.WriteRecord(n, EncodeRecord(record).data());
}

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

// The first record whose trimmed OwnerName (its first 30 bytes) is wanted, read a block at a
// time.
std::optional<int32_t> FindOwner(const LockedRecordFile& file, std::string_view wanted) {
  return FindRecord(file, kScanRecords, [wanted](std::string_view record) {
    return SameOwner(record.substr(0, 30), wanted);
  });
}

// The two wrestlers every season starts with.
std::array<WrestlerRecord, 2> SeedRecords() {
  return {SeedRecord("DUMMY1", "The Bullet", 2, 3, "You Red Neck Hicks Shut Up!!",
                     "I'm gonna kick your butt boy!", true, 75, 25),
          SeedRecord("DUMMY2", "Universal Heart Throb", 1, 1, "Get Out Of My Face You Idiots!!",
                     "You're Going Down !", false, 25, 75)};
}

// Both in one write: a door killed while seeding leaves both or neither, and a file left with
// one would never be seeded again.
void WriteSeedRecords(const LockedRecordFile& file) {
  std::vector<uint8_t> bytes;
  const std::array<WrestlerRecord, 2> seeds = SeedRecords();
  for (const WrestlerRecord& r : seeds) {
    const RecordBytes record = EncodeRecord(r);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  file.WriteRecords(1, seeds.size(), bytes.data());
}

// The sysop's changes replace the whole file, written beside it and renamed over it while the
// old one's lock is held: whatever kills the command, player.dat is the old file or the new
// one. The nodes that waited for the lock meanwhile open the new file. A folder the door may not
// write to fails the command rather than changing the file in place.
void ReplacePlayerFile(const Producer& produce) {
  ReplaceFileStreamed(kPlayerFileName, produce, Durability::Synced, WhenFolderClosed::Fail);
}

}  // namespace

void SeedPlayerFile() {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  // Two nodes starting on a missing file at once: the second finds it seeded.
  if (file.Length() != 0) return;
  WriteSeedRecords(file);
}

void ReseedPlayerFile() {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  ReplacePlayerFile([](const FileSink& write) {
    for (const WrestlerRecord& r : SeedRecords()) {
      const RecordBytes bytes = EncodeRecord(r);
      write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  });
}

std::optional<int32_t> RemoveOwnerRecord(const std::function<bool(std::string_view)>& matches) {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  const std::optional<int32_t> removed = FindRecord(
      file, kScanRecords, [&](std::string_view r) { return matches(TrimRight(r.substr(0, 30))); });
  if (!removed) return std::nullopt;
  const int32_t count = file.Count();
  // Copied a block at a time: memory stays bounded however many records there are.
  ReplacePlayerFile([&](const FileSink& write) {
    std::vector<uint8_t> block(kScanRecords * kWrestlerRecordSize);
    for (int64_t at = 1; at <= count; at += static_cast<int64_t>(kScanRecords)) {
      const auto first = static_cast<int32_t>(at);
      const size_t records = std::min<size_t>(kScanRecords, static_cast<size_t>(count - first + 1));
      file.ReadRecords(first, records, block.data());
      const auto* bytes = reinterpret_cast<const char*>(block.data());
      if (*removed < first || *removed >= first + static_cast<int32_t>(records)) {
        write(std::string_view(bytes, records * kWrestlerRecordSize));
        continue;
      }
      const size_t skip = static_cast<size_t>(*removed - first) * kWrestlerRecordSize;
      write(std::string_view(bytes, skip));
      write(std::string_view(bytes + skip + kWrestlerRecordSize,
                             records * kWrestlerRecordSize - skip - kWrestlerRecordSize));
    }
  });
  return removed;
}

std::optional<int32_t> FindCallerRecord(const std::string& userName) {
  if (!FileExists(kPlayerFileName)) return std::nullopt;
  // The stored form of the name: a user name over 30 characters is found by its first 30.
  const std::string wanted = TrimRight(FixedField(userName, 30));
  return FindOwner(OpenPlayerFile(Mode::Read), wanted);
}

WrestlerRecord ReadRecord(int32_t n) {
  return Read(OpenPlayerFile(Mode::Read), n);
}

void WriteRecord(int32_t n, const WrestlerRecord& record) {
  Write(OpenPlayerFile(Mode::Write), n, record);
}

int32_t RecordCount() {
  if (!FileExists(kPlayerFileName)) return 0;
  return OpenPlayerFile(Mode::Read).Count();
}

std::vector<WrestlerRecord> ReadRecords(int32_t first, int32_t count) {
  std::vector<WrestlerRecord> records;
  if (count <= 0) return records;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * kWrestlerRecordSize);
  OpenPlayerFile(Mode::Read).ReadRecords(first, static_cast<size_t>(count), bytes.data());
  records.reserve(static_cast<size_t>(count));
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    records.push_back(DecodeRecord(bytes.data() + i * kWrestlerRecordSize));
  }
  return records;
}

void ForEachRecordImage(int32_t count, int32_t perRead,
                        const std::function<void(const uint8_t* record)>& visit) {
  perRead = std::max(perRead, 1);
  std::vector<uint8_t> bytes;
  for (int64_t first = 1; first <= count; first += perRead) {
    const auto n = static_cast<int32_t>(first);
    const auto records = static_cast<size_t>(std::min(perRead, count - n + 1));
    bytes.resize(records * kWrestlerRecordSize);
    OpenPlayerFile(Mode::Read).ReadRecords(n, records, bytes.data());
    for (size_t i = 0; i < records; ++i) visit(bytes.data() + i * kWrestlerRecordSize);
  }
}

void ForEachRecordWhile(int32_t count, int32_t perRead,
                        const std::function<bool(int32_t n, const WrestlerRecord& record)>& visit) {
  perRead = std::max(perRead, 1);
  for (int64_t first = 1; first <= count; first += perRead) {
    const auto n = static_cast<int32_t>(first);
    const std::vector<WrestlerRecord> block = ReadRecords(n, std::min(perRead, count - n + 1));
    for (size_t i = 0; i < block.size(); ++i) {
      if (!visit(n + static_cast<int32_t>(i), block[i])) return;
    }
  }
}

void ForEachRecord(int32_t count, int32_t perRead,
                   const std::function<void(int32_t n, const WrestlerRecord& record)>& visit) {
  ForEachRecordWhile(count, perRead, [&visit](int32_t n, const WrestlerRecord& record) {
    visit(n, record);
    return true;
  });
}

int32_t AppendRecord(const WrestlerRecord& record) {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  const int32_t n = file.Count() + 1;
  Write(file, n, record);
  return n;
}

int32_t AppendOwnRecord(const WrestlerRecord& record) {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  // Two nodes of the same user both found no record before the dialogue; only one appends.
  const std::string wanted = TrimRight(FixedField(record.OwnerName, 30));
  if (const std::optional<int32_t> existing = FindOwner(file, wanted)) return *existing;
  const int32_t n = file.Count() + 1;
  Write(file, n, record);
  return n;
}

namespace {

// The record holding a wrestler now: the number it had while that still holds the owner and
// name, else the owner's record if it holds the same name; 0 when the wrestler is gone.
int32_t Locate(const LockedRecordFile& file, int32_t record, std::string_view owner,
               std::string_view wrestler) {
  const auto holds = [&](const WrestlerRecord& r) {
    return TrimRight(r.OwnerName) == owner && TrimRight(r.WrestlerName) == wrestler;
  };
  if (record >= 1 && record <= file.Count() && holds(Read(file, record))) return record;
  const std::optional<int32_t> moved = FindOwner(file, TrimRight(FixedField(owner, 30)));
  return moved && holds(Read(file, *moved)) ? *moved : 0;
}

void CountSide(const LockedRecordFile& file, int32_t n, int16_t mine, int16_t theirs) {
  WrestlerRecord r = Read(file, n);
  CountMatchResult(r, mine, theirs);
  Write(file, n, r);
}

// Another board's bouts a killed toss left half applied are finished first, so no local result
// lands between the kill and the recovery. A circuit fault never ends a session: it is logged
// and the result recorded all the same.
void FinishCircuitJournal(const LockedRecordFile& file) {
  try {
    RecoverCircuitJournal(file);
  } catch (const FileFault& fault) {
    LogError(fault.location, fault.errorNumber);
  }
}

}  // namespace

std::optional<WrestlerRecord> ReadWrestler(int32_t& record, std::string_view owner,
                                           std::string_view wrestler) {
  const LockedRecordFile file = OpenPlayerFile(Mode::Read);
  const int32_t now = Locate(file, record, owner, wrestler);
  if (now == 0) return std::nullopt;
  record = now;
  return Read(file, now);
}

ResultRecords RecordMatchResult(const ResultSide& caller, const ResultSide& opponent) {
  // Both sides under one lock, each found and re-read under it, so a result another node
  // recorded meanwhile still counts and no reader sees one side updated without the other.
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  FinishCircuitJournal(file);
  const auto locate = [&file](const ResultSide& side) {
    return side.here ? Locate(file, side.record, side.owner, side.wrestler) : 0;
  };
  const ResultRecords at{locate(caller), locate(opponent)};
  if (at.caller != 0) CountSide(file, at.caller, caller.strength, opponent.strength);
  if (at.opponent != 0) CountSide(file, at.opponent, opponent.strength, caller.strength);
  return at;
}

void RecordMatchResult(int32_t callerRecord, int32_t opponentRecord, int16_t callerStrength,
                       int16_t opponentStrength) {
  const LockedRecordFile file = OpenPlayerFile(Mode::Write);
  FinishCircuitJournal(file);
  CountSide(file, callerRecord, callerStrength, opponentStrength);
  CountSide(file, opponentRecord, opponentStrength, callerStrength);
}
