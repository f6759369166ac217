#pragma once
// One wrestler of player.dat: 180 bytes, little-endian, no padding.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kWrestlerRecordSize = 180;
// Where two fields lie in the stored bytes, for readers of them alone (the scores file).
inline constexpr size_t kWrestlerNameOffset = 30;  // 50 characters
inline constexpr size_t kScoreOffset = 88;         // 4 characters

struct WrestlerRecord {
  std::string OwnerName;                  // 30, the caller's BBS user name
  std::string WrestlerName;               // 50
  std::string Wins, Losses, Score;        // 4 each, counter text (" 7", "-3", "0   ")
  int16_t Alignment = 0;                  // 1 Evil, 2 Good
  int16_t IllegalObject = 0;              // 1..6
  std::string CrowdTaunt, OpponentTaunt;  // 30 each
  std::array<int16_t, 10> MoveScript{};
  int16_t ObjectTime = 0, RestTime = 0;  // strength levels 1..80
};

using RecordBytes = std::array<uint8_t, kWrestlerRecordSize>;

// Text fields are cut and blank-padded to their widths on encoding.
RecordBytes EncodeRecord(const WrestlerRecord& record);
WrestlerRecord DecodeRecord(const uint8_t* bytes);
// The counter-text rule: the number text (" 7", "-3") as a 4-character field.
std::string CounterText(int64_t value);
// The value a counter field holds (leading blanks skipped; 0 without a number).
int64_t CounterValue(std::string_view field);
// A counter's value stored: kept to -999..9999, " 999" by the counter-text rule and "1000" to
// "9999" without the blank.
std::string CounterField(int64_t value);
// One side of a finished match counted in its wrestler's record: a win, a loss or neither, and
// the score as wins less losses.
void CountMatchResult(WrestlerRecord& record, int16_t mine, int16_t theirs);

struct ObjectEntry {
  const char* listName;   // as listed at creation ("Brass Knuckle")
  const char* matchName;  // as named in the match ("Brass Knuckles")
  int hitBelow;           // the draw connects when below this
  int damage;
};
struct MoveEntry {
  const char* name;
  int hitBelow;  // 11 means always (Leg Lock makes no draw)
  int damage;
};

extern const char* const kAlignmentTable[3];      // [1] "Evil", [2] "Good"
extern const ObjectEntry kIllegalObjectTable[7];  // rows 1..6
extern const MoveEntry kMoveTable[11];            // rows 1..10
