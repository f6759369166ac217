/*
 * Turns a wrestler's record into its stored bytes and back, keeps the win, loss and score counters
 * as four-character text, and holds the tables of alignments, objects and moves. EncodeRecord and
 * DecodeRecord each spell out the same offsets, so a layout change has to be made in both and in
 * the header's constants. CountMatchResult reads counters through CounterValue and stores them
 * through CounterField.
 */
#include "game/wrestler_record.h"

#include <algorithm>
#include <cstring>

#include "platform/number_text.h"

static_assert(30 + 50 + 4 + 4 + 4 + 2 + 2 + 30 + 30 + 20 + 2 + 2 == kWrestlerRecordSize);

namespace {

void PutText(RecordBytes& out, size_t offset, size_t width, std::string_view text) {
  const std::string field = FixedField(text, width);
  std::memcpy(out.data() + offset, field.data(), width);
}

void PutInt16(RecordBytes& out, size_t offset, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  out[offset] = static_cast<uint8_t>(u & 0xFF);
  out[offset + 1] = static_cast<uint8_t>(u >> 8);
}

std::string GetText(const uint8_t* in, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(in + offset), width);
}

int16_t GetInt16(const uint8_t* in, size_t offset) {
  // Joined as unsigned so that the sign comes only from the last cast: bytes FDh FFh give FFFDh,
  // which is -3.
  return static_cast<int16_t>(static_cast<uint16_t>(in[offset] | in[offset + 1] << 8));
}

}  // namespace

RecordBytes EncodeRecord(const WrestlerRecord& r) {
  RecordBytes out{};
  PutText(out, 0, 30, r.OwnerName);
  PutText(out, kWrestlerNameOffset, 50, r.WrestlerName);
  PutText(out, 80, 4, r.Wins);
  PutText(out, 84, 4, r.Losses);
  PutText(out, kScoreOffset, 4, r.Score);
  PutInt16(out, 92, r.Alignment);
  PutInt16(out, 94, r.IllegalObject);
  PutText(out, 96, 30, r.CrowdTaunt);
  PutText(out, 126, 30, r.OpponentTaunt);
  for (size_t i = 0; i < 10; ++i) PutInt16(out, 156 + 2 * i, r.MoveScript[i]);
  PutInt16(out, 176, r.ObjectTime);
  PutInt16(out, 178, r.RestTime);
  return out;
}

WrestlerRecord DecodeRecord(const uint8_t* in) {
  WrestlerRecord r;
  r.OwnerName = GetText(in, 0, 30);
  r.WrestlerName = GetText(in, kWrestlerNameOffset, 50);
  r.Wins = GetText(in, 80, 4);
  r.Losses = GetText(in, 84, 4);
  r.Score = GetText(in, kScoreOffset, 4);
  r.Alignment = GetInt16(in, 92);
  r.IllegalObject = GetInt16(in, 94);
  r.CrowdTaunt = GetText(in, 96, 30);
  r.OpponentTaunt = GetText(in, 126, 30);
  for (size_t i = 0; i < 10; ++i) r.MoveScript[i] = GetInt16(in, 156 + 2 * i);
  r.ObjectTime = GetInt16(in, 176);
  r.RestTime = GetInt16(in, 178);
  return r;
}

std::string CounterText(int64_t value) {
  return FixedField(NumberText(value), 4);
}

int64_t CounterValue(std::string_view field) {
  return RoundHalfEven(NumericValue(field));
}

namespace {

// Counters stay inside what four characters can hold: " 999" by the number-text rule, then
// "1000".."9999" without the blank, and "-999" at the bottom.
constexpr int64_t kCounterLow = -999;
constexpr int64_t kCounterHigh = 9999;

}  // namespace

std::string CounterField(int64_t value) {
  value = std::clamp(value, kCounterLow, kCounterHigh);
  // The number text of 1000 starts with a blank and would be cut to " 100" in four characters, so
  // values above 999 are stored without it.
  return value > 999 ? FixedField(PlainNumber(value), 4) : CounterText(value);
}

void CountMatchResult(WrestlerRecord& r, int16_t mine, int16_t theirs) {
  // Both counters are read even when neither changes, because the score is rewritten after a draw
  // too. Clamping first keeps the additions below within range.
  int64_t wins = std::clamp(CounterValue(r.Wins), kCounterLow, kCounterHigh);
  int64_t losses = std::clamp(CounterValue(r.Losses), kCounterLow, kCounterHigh);
  if (theirs < mine) {
    wins = std::min(wins + 1, kCounterHigh);
    r.Wins = CounterField(wins);
  }
  if (mine < theirs) {
    losses = std::min(losses + 1, kCounterHigh);
    r.Losses = CounterField(losses);
  }
  // 3 wins and 5 losses store -2. The difference can pass the limits, as 0 wins less 1500 losses
  // does, and CounterField then stops it at -999.
  r.Score = CounterField(wins - losses);
}

const char* const kAlignmentTable[3] = {"", "Evil", "Good"};

const ObjectEntry kIllegalObjectTable[7] = {
    {"", "", 0, 0},
    {"Brass Knuckle", "Brass Knuckles", 10, 2},
    {"Powder", "Powder", 9, 3},
    {"Chair", "Chair", 3, 9},
    {"Acid", "Acid", 2, 10},
    {"Club", "Club", 8, 4},
    {"Chain", "Chain", 7, 5},
};

// In rows 1 to 10 the two numbers add up to 12, so a move that connects more easily does less
// damage.
const MoveEntry kMoveTable[11] = {
    {"", 0, 0},
    {"Tasmanian Toe Hold", 10, 2},
    {"Jaw Jacker", 9, 3},
    {"Clothes Line", 8, 4},
    {"Drop Kick", 7, 5},
    {"Atomic Pile Driver", 6, 6},
    {"Jump off Top Rope", 5, 7},
    {"Camel", 4, 8},
    {"Sleeper", 3, 9},
    {"Full Nelson", 2, 10},
    {"Leg Lock", 11, 1},
};
