#pragma once
// player.dat: fixed 180-byte records numbered from 1, shared by every node of the board.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/wrestler_record.h"

inline constexpr const char* kPlayerFileName = "player.dat";
// Every operation holds player.dat's lock only while it works. Faults (open, read, write, a lock
// not had in 30 s) throw FileFault with the error number and kLocationPlayerFile; a caller who
// hangs up while the lock is busy is raised as CarrierLostExit.
void SeedPlayerFile();
std::optional<int32_t> FindCallerRecord(const std::string& userName);
WrestlerRecord ReadRecord(int32_t n);
void WriteRecord(int32_t n, const WrestlerRecord& record);
int32_t RecordCount();
// Records first .. first + count - 1 under one lock; records past the end read as zero bytes.
std::vector<WrestlerRecord> ReadRecords(int32_t first, int32_t count);
// Records 1..count in order, perRead of them read under one lock at a time; visit runs with no
// lock held, so it may wait for the caller.
void ForEachRecord(int32_t count, int32_t perRead,
                   const std::function<void(int32_t n, const WrestlerRecord& record)>& visit);
// ForEachRecord on the stored bytes of each record (kWrestlerRecordSize of them), for a reader
// of a field or two that need not decode the rest.
void ForEachRecordImage(int32_t count, int32_t perRead,
                        const std::function<void(const uint8_t* record)>& visit);
// ForEachRecord until visit returns false (a caller who left a list).
void ForEachRecordWhile(int32_t count, int32_t perRead,
                        const std::function<bool(int32_t n, const WrestlerRecord& record)>& visit);
int32_t AppendRecord(const WrestlerRecord& record);  // count and write under one lock
// A new caller's wrestler: under the append's lock, the first record of the same owner (the
// record's trimmed OwnerName) is looked for again, and if another node has meanwhile stored
// one, its number is returned and nothing is written.
int32_t AppendOwnRecord(const WrestlerRecord& record);
// The sysop's changes, each under one write lock while nodes may be playing. A new season:
// player.dat emptied and seeded again as a missing one is.
void ReseedPlayerFile();
// Removes the first record whose trimmed OwnerName matches; the records after it move down one
// (renumbered). The removed record's number, or nullopt when no record matches.
std::optional<int32_t> RemoveOwnerRecord(
    const std::function<bool(std::string_view owner)>& matches);
// A wrestler a session holds by number (record), told from whoever holds that number now by its
// owner and wrestler name (trimmed): read from where the sysop's removal of another record has
// moved it (record updated); nullopt when it is no longer stored.
std::optional<WrestlerRecord> ReadWrestler(int32_t& record, std::string_view owner,
                                           std::string_view wrestler);
// One side of a finished match: the wrestler who fought (the record number it had, its owner
// and wrestler name, trimmed) and the strength it ended with. here false: a circuit wrestler
// of another board, whose result only his home board records (his owner's name may be a
// local owner's too).
struct ResultSide {
  int32_t record = 0;
  std::string owner, wrestler;
  int16_t strength = 0;
  bool here = true;
};
// Where each side's result was written: the record number, or 0 when that wrestler is no longer
// stored (its record removed, or its owner's record now another wrestler).
struct ResultRecords {
  int32_t caller = 0, opponent = 0;
};
// Both sides' counters under one lock. A side's record is checked to be still that owner's
// wrestler; one moved by the sysop's removal of another record is found again by its owner, and a
// wrestler no longer stored, or not stored here, gets no result.
ResultRecords RecordMatchResult(const ResultSide& caller, const ResultSide& opponent);
// The positional form: the two records as they stand now, whoever they hold.
void RecordMatchResult(int32_t callerRecord, int32_t opponentRecord, int16_t callerStrength,
                       int16_t opponentStrength);
