#include "game/bout_log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/shared_file.h"
#include "game/circuit_config.h"
#include "platform/crc32.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// The record, little-endian: "BOUT", version, flags (1: replayable), winner, a spare byte; then
// the time (8), the owners (30 + 30), the record numbers (4 + 4), the final strengths (2 + 2),
// the node (2), the counts of states, choices and hits; both wrestler records as they stood;
// eight state slots; the choices and the hits; a CRC-32 of all that over the last 4 bytes.
// Version 2, for a bout with a wrestler of another board: flags 2 and 4 say the caller's and
// the opponent's home is set, each stored as zone, net, node and point (2 bytes each) where
// version 1 starts the choices, and the choices and hits follow them. A bout of this board
// alone stays version 1, with all the room for its replay.
constexpr uint8_t kVersion = 1, kVersionWithHomes = 2;
constexpr uint8_t kReplayableFlag = 1, kCallerHomeFlag = 2, kOpponentHomeFlag = 4;
constexpr size_t kHomeWidth = 8;
constexpr size_t kTimeAt = 8, kCallerOwnerAt = 16, kOpponentOwnerAt = 46, kOwnerWidth = 30;
constexpr size_t kRecordsAt = 76, kStrengthsAt = 84, kNodeAt = 88, kCountsAt = 90;
constexpr size_t kCallerAt = 96, kOpponentAt = kCallerAt + kWrestlerRecordSize;
constexpr size_t kStatesAt = kOpponentAt + kWrestlerRecordSize, kStateSlots = 8;
constexpr size_t kStreamAt = kStatesAt + 8 * kStateSlots;
constexpr size_t kHomesAt = kStreamAt, kStreamWithHomesAt = kHomesAt + 2 * kHomeWidth;
constexpr size_t kCrcAt = kBoutRecordSize - 4;
static_assert(kStreamWithHomesAt < kCrcAt);

// Records read per block while scanning: 256 KB.
constexpr size_t kScanRecords = 256;

void Put(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Get(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return value;
}

void PutText(uint8_t* at, std::string_view text) {
  const std::string field = FixedField(text, kOwnerWidth);
  std::memcpy(at, field.data(), kOwnerWidth);
}

std::string GetText(const uint8_t* at) {
  return TrimRight(std::string_view(reinterpret_cast<const char*>(at), kOwnerWidth));
}

// A home that is no address is stored as none.
bool PutHome(uint8_t* at, const std::string& home) {
  const std::optional<FtnAddress> address = ParseFtnAddress(home);
  if (!address) return false;
  const int32_t parts[] = {address->zone, address->net, address->node, address->point};
  for (size_t i = 0; i < 4; ++i) Put(at + 2 * i, static_cast<uint16_t>(parts[i]), 2);
  return true;
}

std::string GetHome(const uint8_t* at) {
  const auto part = [at](size_t i) { return static_cast<int32_t>(Get(at + 2 * i, 2)); };
  return AddressText(FtnAddress{part(0), part(1), part(2), part(3)});
}

LockedRecordFile OpenLog(const char* name, LockedRecordFile::Mode mode) {
  return OpenSharedRecordFile(name, mode, kBoutRecordSize, kLocationBoutLog);
}

int32_t WholeRecords(const LockedRecordFile& file) {
  return static_cast<int32_t>(file.Length() / static_cast<int64_t>(kBoutRecordSize));
}

// The records of one file, newest first; false when visit stopped.
bool ScanNewestFirst(const LockedRecordFile& file, int32_t& left,
                     const std::function<bool(const uint8_t*)>& visit) {
  std::vector<uint8_t> block(kScanRecords * kBoutRecordSize);
  for (int32_t last = WholeRecords(file); last >= 1 && left > 0;) {
    const int32_t first = std::max<int32_t>(1, last - static_cast<int32_t>(kScanRecords) + 1);
    const size_t records = static_cast<size_t>(last) - static_cast<size_t>(first) + 1;
    file.ReadRecords(first, records, block.data());
    for (size_t i = records; i-- > 0 && left > 0;) {
      --left;
      if (!visit(block.data() + i * kBoutRecordSize)) return false;
    }
    last = first - 1;
  }
  return left > 0;
}

}  // namespace

BoutBytes EncodeBout(const BoutRecord& bout) {
  BoutBytes b{};
  std::memcpy(b.data(), "BOUT", 4);
  uint8_t flags = 0;
  if (PutHome(&b[kHomesAt], bout.callerHome)) flags |= kCallerHomeFlag;
  if (PutHome(&b[kHomesAt + kHomeWidth], bout.opponentHome)) flags |= kOpponentHomeFlag;
  const bool homes = flags != 0;
  const size_t streamAt = homes ? kStreamWithHomesAt : kStreamAt;
  const size_t room = kCrcAt - streamAt;
  const bool fits = bout.draws.states.size() <= kStateSlots &&
                    bout.choices.size() + bout.draws.hits.size() <= room;
  const bool replayable = bout.replayable && bout.draws.exact && fits;
  if (replayable) flags |= kReplayableFlag;
  b[4] = homes ? kVersionWithHomes : kVersion;
  b[5] = flags;
  b[6] = static_cast<uint8_t>(bout.winner);
  Put(&b[kTimeAt], static_cast<uint64_t>(bout.localMillis), 8);
  PutText(&b[kCallerOwnerAt], bout.callerOwner);
  PutText(&b[kOpponentOwnerAt], bout.opponentOwner);
  Put(&b[kRecordsAt], static_cast<uint32_t>(bout.callerRecord), 4);
  Put(&b[kRecordsAt + 4], static_cast<uint32_t>(bout.opponentRecord), 4);
  Put(&b[kStrengthsAt], static_cast<uint16_t>(bout.callerStrength), 2);
  Put(&b[kStrengthsAt + 2], static_cast<uint16_t>(bout.opponentStrength), 2);
  Put(&b[kNodeAt], static_cast<uint16_t>(bout.node), 2);
  const RecordBytes caller = EncodeRecord(bout.caller), opponent = EncodeRecord(bout.opponent);
  std::memcpy(&b[kCallerAt], caller.data(), kWrestlerRecordSize);
  std::memcpy(&b[kOpponentAt], opponent.data(), kWrestlerRecordSize);
  if (replayable) {
    b[kCountsAt] = static_cast<uint8_t>(bout.draws.states.size());
    Put(&b[kCountsAt + 2], bout.choices.size(), 2);
    Put(&b[kCountsAt + 4], bout.draws.hits.size(), 2);
    for (size_t i = 0; i < bout.draws.states.size(); ++i) {
      Put(&b[kStatesAt + 8 * i], bout.draws.states[i], 8);
    }
    std::copy(bout.choices.begin(), bout.choices.end(), &b[streamAt]);
    std::copy(bout.draws.hits.begin(), bout.draws.hits.end(), &b[streamAt + bout.choices.size()]);
  }
  Put(&b[kCrcAt], Crc32(b.data(), kCrcAt), 4);
  return b;
}

std::optional<BoutRecord> DecodeBout(const uint8_t* b) {
  if (std::memcmp(b, "BOUT", 4) != 0 || (b[4] != kVersion && b[4] != kVersionWithHomes)) {
    return std::nullopt;
  }
  if (Get(&b[kCrcAt], 4) != Crc32(b, kCrcAt)) return std::nullopt;
  BoutRecord bout;
  bout.replayable = (b[5] & kReplayableFlag) != 0;
  const bool homes = b[4] == kVersionWithHomes;
  if (homes && (b[5] & kCallerHomeFlag) != 0) bout.callerHome = GetHome(&b[kHomesAt]);
  if (homes && (b[5] & kOpponentHomeFlag) != 0) {
    bout.opponentHome = GetHome(&b[kHomesAt + kHomeWidth]);
  }
  const size_t streamAt = homes ? kStreamWithHomesAt : kStreamAt;
  bout.winner = b[6] <= 2 ? static_cast<BoutWinner>(b[6]) : BoutWinner::None;
  bout.localMillis = static_cast<int64_t>(Get(&b[kTimeAt], 8));
  bout.callerOwner = GetText(&b[kCallerOwnerAt]);
  bout.opponentOwner = GetText(&b[kOpponentOwnerAt]);
  bout.callerRecord = static_cast<int32_t>(Get(&b[kRecordsAt], 4));
  bout.opponentRecord = static_cast<int32_t>(Get(&b[kRecordsAt + 4], 4));
  bout.callerStrength = static_cast<int16_t>(Get(&b[kStrengthsAt], 2));
  bout.opponentStrength = static_cast<int16_t>(Get(&b[kStrengthsAt + 2], 2));
  bout.node = static_cast<int16_t>(Get(&b[kNodeAt], 2));
  bout.caller = DecodeRecord(&b[kCallerAt]);
  bout.opponent = DecodeRecord(&b[kOpponentAt]);
  const size_t states = std::min<size_t>(b[kCountsAt], kStateSlots);
  const size_t choices = Get(&b[kCountsAt + 2], 2), hits = Get(&b[kCountsAt + 4], 2);
  if (choices + hits > kCrcAt - streamAt) return std::nullopt;
  for (size_t i = 0; i < states; ++i) bout.draws.states.push_back(Get(&b[kStatesAt + 8 * i], 8));
  bout.choices.assign(&b[streamAt], &b[streamAt + choices]);
  bout.draws.hits.assign(&b[streamAt + choices], &b[streamAt + choices + hits]);
  return bout;
}

int64_t BoutTimeOf(const uint8_t* record) {
  return static_cast<int64_t>(Get(&record[kTimeAt], 8));
}

std::string BoutOpponentOwnerOf(const uint8_t* record) {
  return GetText(&record[kOpponentOwnerAt]);
}

void AppendBout(const BoutRecord& bout, int32_t keep) {
  const BoutBytes bytes = EncodeBout(bout);
  keep = std::max(keep, 1);
  const LockedRecordFile file = OpenLog(kBoutLogName, LockedRecordFile::Mode::Write);
  int32_t whole = WholeRecords(file);
  // A record cut short cannot come from a write of ours (one page, whole or not at all), but
  // a full disk or another program could leave one: the next record starts at a boundary.
  if (file.Length() != static_cast<int64_t>(whole) * static_cast<int64_t>(kBoutRecordSize)) {
    file.Truncate(whole);
  }
  if (whole < keep) {
    file.WriteRecord(whole + 1, bytes.data());
    return;
  }
  // The rotation, under the full file's lock: a kill leaves the full file under one name or
  // the other, and the nodes waiting for the lock open the new bouts.dat.
  const std::string from = ResolvePath(kBoutLogName), to = ResolvePath(kOldBoutLogName);
  if (std::rename(from.c_str(), to.c_str()) != 0)
    ThrowFileFault(errno, kBoutLogName, kLocationBoutLog);
  const LockedRecordFile fresh = OpenLog(kBoutLogName, LockedRecordFile::Mode::Write);
  whole = WholeRecords(fresh);  // another node may have started it already
  fresh.WriteRecord(whole + 1, bytes.data());
}

void ForEachBoutImageNewestFirst(int32_t keep,
                                 const std::function<bool(const uint8_t* record)>& visit) {
  int32_t left = std::max(keep, 0);
  const auto scanOld = [&] {
    if (left == 0 || !FileExists(kOldBoutLogName)) return;
    const LockedRecordFile old = OpenLog(kOldBoutLogName, LockedRecordFile::Mode::Read);
    ScanNewestFirst(old, left, visit);
  };
  if (!FileExists(kBoutLogName)) {
    scanOld();
    return;
  }
  // bouts.dat's read lock keeps a rotation out until bouts.old has been read as well.
  const LockedRecordFile current = OpenLog(kBoutLogName, LockedRecordFile::Mode::Read);
  if (ScanNewestFirst(current, left, visit)) scanOld();
}

void ForEachBoutNewestFirst(int32_t keep, const std::function<bool(const BoutRecord&)>& visit) {
  ForEachBoutImageNewestFirst(keep, [&visit](const uint8_t* record) {
    const std::optional<BoutRecord> bout = DecodeBout(record);
    return !bout || visit(*bout);
  });
}
