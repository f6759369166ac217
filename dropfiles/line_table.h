#pragma once
// The text formats as tables: one rule per line says which field the line holds and how it is
// converted; the one reading loop (GETSYS) and the one writing loop (PUTSYS) walk the table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dropfiles/drop_files.h"

struct ReadContext {
  CallerInfo& info;
  DropFileFlags& flags;
  const DropFileNow& now;
};
struct WriteContext {
  const CallerInfo& info;
  const SessionValues& session;
};

using TextField = std::string CallerInfo::*;
using ShortField = int16_t CallerInfo::*;
using LongField = int32_t CallerInfo::*;
using FieldRef = std::variant<std::monostate, TextField, ShortField, LongField>;

enum class Conv : uint8_t {
  Text,          // the line into a text field, written back from it
  Number,        // a decimal number into a 16- or 32-bit field, written without leading blank
  SpacedNumber,  // as Number, written with a leading blank when not negative
  FlagY,         // -1 for exactly "Y", else 0; written "Y" for -1, else "N"
  FlagY1,        // 1 for exactly "Y", else 0; written "Y" for 1, else "N"
  TimeLeft,      // minutesAllowed read; the time left at exit (minutesLeft) written
  Kept,          // text kept only to be written back at its line
  KeptNumber,    // a number kept as its decimal text (16-bit range)
  KeptNumber32,  // a number kept as its decimal text (32-bit range)
  Custom,        // the rule's own reader and writer
};

using LineReader = void (*)(const std::string& line, ReadContext& context);
using LineWriter = std::string (*)(const WriteContext& context);

struct LineRule {
  int line;
  Conv conv;
  FieldRef field{};
  LineReader read = nullptr;   // Custom: the reading; otherwise a step run after the conversion
  LineWriter write = nullptr;  // replaces the conversion's writing
};

struct LineFormat {
  std::span<const LineRule> rules;  // in line order, lines 1..lineCount
  int lineCount;
  bool trimLines;  // each line trimmed of blanks at both ends as read
};

constexpr LineRule Text(int line, TextField field, LineReader after = nullptr) {
  return {line, Conv::Text, field, after};
}
constexpr LineRule Number(int line, ShortField field, LineReader after = nullptr) {
  return {line, Conv::Number, field, after};
}
constexpr LineRule Number(int line, LongField field, LineReader after = nullptr) {
  return {line, Conv::Number, field, after};
}
constexpr LineRule Kept(int line, LineReader after = nullptr) {
  return {line, Conv::Kept, {}, after};
}
constexpr LineRule Custom(int line, LineReader read, LineWriter write) {
  return {line, Conv::Custom, {}, read, write};
}

// Reads up to lineCount lines (missing lines are empty) and applies the rules in line order.
// The kept lines land in info.keptLines, indexed by line number.
void ReadLines(const LineFormat& format, std::string_view bytes, ReadContext& context);
// All lineCount lines, in order.
std::vector<std::string> WriteLines(const LineFormat& format, const WriteContext& context);
std::string JoinCrLf(const std::vector<std::string>& lines);
// The kept line n as read, or empty.
const std::string& KeptLine(const CallerInfo& info, int line);
