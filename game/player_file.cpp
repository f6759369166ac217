#include "game/player_file.h"

// Interim: the file operations come with the game's spine.
void SeedPlayerFile() {}
std::optional<int32_t> FindCallerRecord(const std::string&) {
  return std::nullopt;
}
WrestlerRecord ReadRecord(int32_t) {
  return {};
}
void WriteRecord(int32_t, const WrestlerRecord&) {}
int32_t RecordCount() {
  return 0;
}
int32_t AppendRecord(const WrestlerRecord&) {
  return 1;
}
void RecordMatchResult(int32_t, int32_t, int16_t, int16_t) {}
