#pragma once
// The number and text rules every part of the door shares.
#include <cstdint>
#include <string>
#include <string_view>

// " 80" for a number that is not negative, "-3" otherwise.
std::string NumberText(int64_t n);
// Decimal digits only, minus sign kept: 80 -> "80".
std::string PlainNumber(int64_t n);
// Leading blanks skipped, optional sign, digits, optional fraction; 0 when no number starts it.
double NumericValue(std::string_view text);
// Nearest whole number, halves to the even neighbour.
int64_t RoundHalfEven(double value);
// Rounded numeric value of a text, limited to the range of the field it is stored in.
int16_t Int16Value(std::string_view text);
int32_t Int32Value(std::string_view text);
int16_t ClampInt16(int64_t v);
int32_t ClampInt32(int64_t v);

// Left-aligned, blank-padded, cut to width.
std::string FixedField(std::string_view text, size_t width);
std::string TrimRight(std::string_view text);  // blanks removed at the end
std::string TrimLeft(std::string_view text);
std::string Trim(std::string_view text);       // blanks removed at both ends
std::string UpperCase(std::string_view text);  // letters a-z only, as DOS did
std::string LowerCase(std::string_view text);
