#pragma once
// "While you were away": a returning caller's wrestler fought by others since his last visit,
// kept per owner in visits.dat (40-byte records: the owner, 30 bytes; 2 spare; the visit's time
// on the board's wall clock, 8 bytes little-endian).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/bout_log.h"

inline constexpr const char* kVisitsName = "visits.dat";
inline constexpr size_t kVisitRecordSize = 40;
inline constexpr int kNewsLines = 15;  // one screen

// The owner's last visit, and now stored as his visit, under one lock; nullopt for an owner
// not seen before. Faults throw FileFault at kLocationVisits.
std::optional<int64_t> TakeLastVisit(const std::string& owner, int64_t now);
// The bouts in which another caller fought owner's wrestler after since, newest first, one
// screen of them at most.
std::vector<BoutRecord> BoutsSince(const std::string& owner, int64_t since, int32_t keep);
// The line a bout is shown by on the news screen.
std::string NewsLine(int number, const BoutRecord& bout);
// After the welcome: the screen when there is news (and the replays he asks for from it);
// nothing at all when there is none, or visits.dat cannot be read (that is logged).
void ShowNewsAfterWelcome(const std::string& owner);
// A new caller's first visit, so that the bouts of his new wrestler are news next time.
void NoteFirstVisit(const std::string& owner);
