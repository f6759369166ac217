#pragma once
// The rules every drop-file reader and writer shares: trimming, numbers, ports, login minutes,
// and the little-endian fields of the binary records.
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"

// Characters start..start+count-1 (1-based), as much of them as the text holds.
std::string Mid(std::string_view text, size_t start, size_t count = std::string::npos);
std::string Right(std::string_view text, size_t count);
// The text with the last count characters replaced (the whole text when it is shorter).
std::string ReplaceLast(std::string_view text, size_t count, std::string_view with);
std::string TextBeforeFirstBlank(std::string_view text);
// first + blank + last, with no trailing blank when last is empty (a one-word name).
std::string JoinName(std::string_view first, std::string_view last);

// comPort from a port text: the first three characters (COM) dropped, the rest read as a number.
// Outside 1 to 15 the line is local.
struct PortReading {
  int16_t comPort = 0;
  bool local = true;
};
PortReading PortFromText(std::string_view portText);
// Applies the local rule to a reading: comPort set; out of range also baudText "LOCAL".
void ApplyPortRule(CallerInfo& info, DropFileFlags& flags);

// HH:MM -> hours * 60 + minutes (the first two and the last two characters).
int16_t LoginMinuteOf(std::string_view loginTime);
std::string HourMinute(const DropFileNow& now);  // "HH:MM"
std::string DateMmDdYy(const DropFileNow& now);  // "MM-DD-YY"
// loginTime and loginMinute from the clock, for formats that give no login time.
void LoginNow(CallerInfo& info, const DropFileNow& now);

// Binary records. Out-of-range offsets read as zero bytes, so a short buffer cannot be overrun;
// the readers check the record length before they read.
std::string RecordText(std::string_view record, size_t offset,
                       size_t width);  // NUL->blank, trimmed
int16_t RecordInt16(std::string_view record, size_t offset);
int32_t RecordInt32(std::string_view record, size_t offset);
uint8_t RecordByte(std::string_view record, size_t offset);
void PutRecordText(std::string& record, size_t offset, size_t width, std::string_view text);
void PutRecordInt16(std::string& record, size_t offset, int16_t value);
void PutRecordByte(std::string& record, size_t offset, uint8_t value);
