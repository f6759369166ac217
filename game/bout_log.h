#pragma once
// bouts.dat: every finished match as one fixed 1024-byte record, appended by the nodes under a
// whole-file lock, the newest ones kept; bouts.old holds the ones before the last rotation.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/random_source.h"
#include "game/wrestler_record.h"

inline constexpr const char* kBoutLogName = "bouts.dat";
inline constexpr const char* kOldBoutLogName = "bouts.old";
inline constexpr size_t kBoutRecordSize = 1024;
inline constexpr int32_t kDefaultBoutsKept = 10000;

enum class BoutWinner : uint8_t { None = 0, Caller = 1, Opponent = 2 };

struct BoutRecord {
  int64_t localMillis = 0;  // when the match ended, on the board's wall clock
  int16_t node = 0;
  // Both wrestlers by record number and owner (trimmed) as the match began: a later renumbering
  // by --delete-player does not change whose bout it was.
  int32_t callerRecord = 0, opponentRecord = 0;
  std::string callerOwner, opponentOwner;
  // In a circuit, the boards the wrestlers are at home on (addresses); empty: this board.
  std::string callerHome, opponentHome;
  BoutWinner winner = BoutWinner::None;
  int16_t callerStrength = 0, opponentStrength = 0;
  // What replays it: both records as they stood, the draws and the caller's menu choices (1 to
  // 13, 0 for an answer that was none of them), in order.
  WrestlerRecord caller, opponent;
  DrawLog draws;
  std::vector<uint8_t> choices;
  bool replayable = true;  // false: a match too long for the record, or drawn by a test's source
};

using BoutBytes = std::array<uint8_t, kBoutRecordSize>;
// A bout too long for the record keeps its result and loses its replay (replayable false).
BoutBytes EncodeBout(const BoutRecord& bout);
// nullopt for bytes that are no whole record (a wrong magic or checksum).
std::optional<BoutRecord> DecodeBout(const uint8_t* bytes);

// Appends under bouts.dat's write lock. A bouts.dat that holds keep records already is renamed
// over bouts.old first (the rotation), so the newest keep bouts are always on disk and at most
// 2 * keep. Faults throw FileFault at kLocationBoutLog.
void AppendBout(const BoutRecord& bout, int32_t keep);
// The newest bouts, newest first, until visit returns false; at most keep of them. Records that
// are not whole are passed over.
void ForEachBoutNewestFirst(int32_t keep, const std::function<bool(const BoutRecord&)>& visit);
// The stored bytes of the newest bouts (kBoutRecordSize each), newest first, until visit
// returns false; at most keep of them, read a block at a time under the read lock. The
// fields a scan needs first are read without decoding the rest.
void ForEachBoutImageNewestFirst(int32_t keep,
                                 const std::function<bool(const uint8_t* record)>& visit);
int64_t BoutTimeOf(const uint8_t* record);
std::string BoutOpponentOwnerOf(const uint8_t* record);  // trimmed
