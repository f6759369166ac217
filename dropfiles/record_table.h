#pragma once
// The binary records as tables: offset, width, encoding and field, with the kinds that read and
// write each one. Records are read from, and written back into, the buffer read at start.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"

struct RecordWriteContext {
  const CallerInfo& info;
  const SessionValues& session;
  const DropFileNow& now;
  int layoutLength;  // USERS.SYS: 258 or 285
};

enum class Bin : uint8_t {
  Text,       // fixed width, NUL and blanks trimmed at both ends; written blank-padded
  UpperText,  // as Text, upper-cased as read
  Int16,      // little-endian, signed; widened into 32-bit fields, clamped when written
  Int32,      // little-endian, signed
  Byte,       // one byte's value; a value outside 0 to 255 cannot be written
  MinusOne,   // the text "-1" for on (-1); written "-1" or " 0"
  Custom,
};

constexpr uint8_t kKind1 = 1, kKind2 = 2, kBothKinds = kKind1 | kKind2;

using RecordReader = void (*)(std::string_view record, ReadContext& context);
// False when the value cannot be stored (the write then fails through the error handler).
using RecordWriter = bool (*)(std::string& record, const RecordWriteContext& context);

struct ByteRule {
  uint16_t offset;
  uint8_t width;
  Bin conv;
  FieldRef field{};
  uint8_t readBy = 0;     // kKind1 / kKind2 bits
  uint8_t writtenBy = 0;  // the same
  RecordReader read = nullptr;
  RecordWriter write = nullptr;
};

void ReadRecord(std::span<const ByteRule> rules, std::string_view record, uint8_t kindBit,
                ReadContext& context);
bool WriteRecord(std::span<const ByteRule> rules, std::string& record, uint8_t kindBit,
                 const RecordWriteContext& context);
