#pragma once
// player.dat: fixed 180-byte records numbered from 1, shared by every node of the board.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/wrestler_record.h"

inline constexpr const char* kPlayerFileName = "player.dat";
inline constexpr int16_t kPlayerFileLocation = 100;  // location code of its faults in LINTEL.ERR

// Faults (open, read, write) throw FileFault with the error number and kPlayerFileLocation.
void SeedPlayerFile();
std::optional<int32_t> FindCallerRecord(const std::string& userName);
WrestlerRecord ReadRecord(int32_t n);
void WriteRecord(int32_t n, const WrestlerRecord& record);
int32_t RecordCount();
// Every record, read at once under one lock (lists and boards: one read, not one per record).
std::vector<WrestlerRecord> ReadAllRecords();
int32_t AppendRecord(const WrestlerRecord& record);  // count and write under one lock
void RecordMatchResult(int32_t callerRecord, int32_t opponentRecord, int16_t callerStrength,
                       int16_t opponentStrength);
