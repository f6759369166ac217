/*
 * Moves values between a fixed-layout binary record and CallerInfo by walking a table of byte
 * rules. ReadRecord turns bytes into fields, and WriteRecord puts fields back into a record that
 * already exists, so bytes outside the written rules keep what they held. The small helpers
 * resolve a rule's field reference to the real member, with int64_t as the common type for both
 * integer widths.
 */
#include "dropfiles/record_table.h"

#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

// The reference holds a pointer to a member, so one star reaches that pointer and the other the
// member of info. A value too large for the field is clamped, such as 70000 to 32767 in a 16-bit
// one; a rule without a numeric field stores nothing.
void Store(const FieldRef& field, CallerInfo& info, int64_t value) {
  if (const auto* s = std::get_if<ShortField>(&field)) info.** s = ClampInt16(value);
  if (const auto* l = std::get_if<LongField>(&field)) info.** l = ClampInt32(value);
}

int64_t Value(const FieldRef& field, const CallerInfo& info) {
  if (const auto* s = std::get_if<ShortField>(&field)) return info.**s;
  if (const auto* l = std::get_if<LongField>(&field)) return info.**l;
  return 0;
}

std::string TextOf(const FieldRef& field, const CallerInfo& info) {
  if (const auto* t = std::get_if<TextField>(&field)) return info.**t;
  return "";
}

}  // namespace

void ReadRecord(std::span<const ByteRule> rules, std::string_view record, uint8_t kindBit,
                ReadContext& context) {
  CallerInfo& info = context.info;
  for (const ByteRule& rule : rules) {
    if ((rule.readBy & kindBit) == 0) continue;
    switch (rule.conv) {
      case Bin::Text:
      case Bin::UpperText: {
        std::string text = RecordText(record, rule.offset, rule.width);
        if (rule.conv == Bin::UpperText) text = UpperCase(text);
        if (const auto* t = std::get_if<TextField>(&rule.field)) info.** t = text;
        break;
      }
      case Bin::Int16:
        Store(rule.field, info, RecordInt16(record, rule.offset));
        break;
      case Bin::Int32:
        Store(rule.field, info, RecordInt32(record, rule.offset));
        break;
      case Bin::Byte:
        Store(rule.field, info, RecordByte(record, rule.offset));
        break;
      case Bin::MinusOne:
        Store(rule.field, info, RecordText(record, rule.offset, rule.width) == "-1" ? -1 : 0);
        break;
      case Bin::Custom:
        break;
    }
    // The hook runs after the conversion, so it can refine or replace the field just stored, and
    // it sees the whole record.
    if (rule.read) rule.read(record, context);
  }
}

bool WriteRecord(std::span<const ByteRule> rules, std::string& record, uint8_t kindBit,
                 const RecordWriteContext& context) {
  const CallerInfo& info = context.info;
  for (const ByteRule& rule : rules) {
    if ((rule.writtenBy & kindBit) == 0) continue;
    // A write hook replaces the conversion, where a read hook adds to it. On false the bytes of
    // earlier rules are already in the record.
    if (rule.write) {
      if (!rule.write(record, context)) return false;
      continue;
    }
    switch (rule.conv) {
      case Bin::Text:
      case Bin::UpperText:
        PutRecordText(record, rule.offset, rule.width, TextOf(rule.field, info));
        break;
      case Bin::Int16:
        PutRecordInt16(record, rule.offset, ClampInt16(Value(rule.field, info)));
        break;
      case Bin::Int32: {
        // The unsigned copy keeps the bit pattern for the shifts, and the low byte goes first: 258
        // is stored as 2, 1, 0, 0.
        const auto bits = static_cast<uint32_t>(ClampInt32(Value(rule.field, info)));
        for (size_t i = 0; i < 4; ++i) {
          PutRecordByte(record, rule.offset + i, static_cast<uint8_t>(bits >> (8 * i)));
        }
        break;
      }
      case Bin::Byte: {
        const int64_t v = Value(rule.field, info);
        // The range is checked before the cast, which would turn 256 into 0.
        if (v < 0 || v > 255) return false;
        PutRecordByte(record, rule.offset, static_cast<uint8_t>(v));
        break;
      }
      case Bin::MinusOne:
        PutRecordText(record, rule.offset, rule.width, Value(rule.field, info) != 0 ? "-1" : " 0");
        break;
      case Bin::Custom:
        break;
    }
  }
  return true;
}
