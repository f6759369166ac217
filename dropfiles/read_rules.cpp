/*
 * Holds the small conversions that the drop-file readers and writers build on. The text helpers
 * cut fields by position and turn them into ports, login minutes and dates. The record helpers
 * read and write little-endian fields at byte offsets: the number readers go through RecordByte
 * and the 16-bit writer through PutRecordByte, where the bounds are checked.
 */
#include "dropfiles/read_rules.h"

#include <cstdio>

#include "platform/number_text.h"

std::string Mid(std::string_view text, size_t start, size_t count) {
  // substr throws when it starts past the end, so such a start gives an empty text here.
  if (start < 1 || start > text.size()) return "";
  return std::string(text.substr(start - 1, count));
}

std::string Right(std::string_view text, size_t count) {
  return std::string(count >= text.size() ? text : text.substr(text.size() - count));
}

std::string ReplaceLast(std::string_view text, size_t count, std::string_view with) {
  const size_t keep = count >= text.size() ? 0 : text.size() - count;
  return std::string(text.substr(0, keep)) + std::string(with);
}

std::string TextBeforeFirstBlank(std::string_view text) {
  // Without a blank, find gives npos and the whole text is returned.
  return std::string(text.substr(0, text.find(' ')));
}

std::string JoinName(std::string_view first, std::string_view last) {
  return TrimRight(std::string(first) + " " + std::string(last));
}

PortReading PortFromText(std::string_view portText) {
  const int16_t port = Int16Value(Mid(portText, 4));
  // "COM2" gives port 2, while "COM0" and "COM16" count as local.
  if (port <= 0 || port > 15) return {0, true};
  return {port, false};
}

void ApplyPortRule(CallerInfo& info, DropFileFlags& flags) {
  const PortReading port = PortFromText(info.comPortText);
  info.comPort = port.comPort;
  // For a usable port the baud text stays as it was read.
  if (port.local) info.baudText = "LOCAL";
  flags.localMode = port.local ? 1 : 0;
}

int16_t LoginMinuteOf(std::string_view loginTime) {
  // "14:35" gives 14 * 60 + 35 = 875.
  return ClampInt16(RoundHalfEven(NumericValue(Mid(loginTime, 1, 2))) * 60 +
                    RoundHalfEven(NumericValue(Right(loginTime, 2))));
}

std::string HourMinute(const DropFileNow& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
  return text;
}

std::string DateMmDdYy(const DropFileNow& now) {
  char text[16];
  // The remainder cuts a four-digit year to two digits, 2024 to 24.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", now.month % 100, now.day % 100,
                now.year % 100);
  return text;
}

void LoginNow(CallerInfo& info, const DropFileNow& now) {
  info.loginTime = HourMinute(now);
  // Derived from the text just made, so the two fields agree.
  info.loginMinute = LoginMinuteOf(info.loginTime);
}

std::string RecordText(std::string_view record, size_t offset, size_t width) {
  std::string text;
  for (size_t i = offset; i < offset + width && i < record.size(); ++i) {
    // NULs become blanks before the trim, so NUL padding falls away like blank padding.
    text += record[i] == '\0' ? ' ' : record[i];
  }
  return Trim(text);
}

uint8_t RecordByte(std::string_view record, size_t offset) {
  // The unsigned cast keeps bytes from 0x80 up from spreading their sign into the wider numbers.
  return offset < record.size() ? static_cast<uint8_t>(record[offset]) : 0;
}

int16_t RecordInt16(std::string_view record, size_t offset) {
  // Low byte first: 0x2C 0x01 is 300, and 0xFF 0xFF is -1.
  return static_cast<int16_t>(RecordByte(record, offset) | (RecordByte(record, offset + 1) << 8));
}

int32_t RecordInt32(std::string_view record, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(RecordByte(record, offset + i)) << (8 * i);
  return static_cast<int32_t>(v);
}

void PutRecordText(std::string& record, size_t offset, size_t width, std::string_view text) {
  const std::string field = FixedField(text, width);
  // Stops at the end of the record, so a write never makes it longer.
  for (size_t i = 0; i < width && offset + i < record.size(); ++i) record[offset + i] = field[i];
}

void PutRecordByte(std::string& record, size_t offset, uint8_t value) {
  if (offset < record.size()) record[offset] = static_cast<char>(value);
}

// Works on the unsigned bits, so negative values split cleanly: -2 is stored as 0xFE 0xFF.
void PutRecordInt16(std::string& record, size_t offset, int16_t value) {
  const auto bits = static_cast<uint16_t>(value);
  PutRecordByte(record, offset, static_cast<uint8_t>(bits & 0xFF));
  PutRecordByte(record, offset + 1, static_cast<uint8_t>(bits >> 8));
}
