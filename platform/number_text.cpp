/*
 * Converts numbers to text and back, and pads, trims and changes the case of strings. Int16Value
 * and Int32Value chain NumericValue, RoundHalfEven and a clamp, so text without a number gives 0
 * and a finite value out of range gives the nearest limit. The string helpers treat only the space
 * as blank and only ASCII letters as letters.
 */
#include "platform/number_text.h"

#include <cmath>
#include <limits>

// A space stands where the minus would be: 5 gives " 5", -5 gives "-5".
std::string NumberText(int64_t n) {
  return (n < 0 ? "" : " ") + std::to_string(n);
}

std::string PlainNumber(int64_t n) {
  return std::to_string(n);
}

// Reads the longest numeric start and ignores the rest: "12abc" gives 12, ".5" gives 0.5.
// Exponents are not understood, so "1e3" gives 1.
double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any = true;
      ++i;
    }
  }
  // A sign or point without digits gives plain 0, not negative zero.
  if (!any) return 0;
  return negative ? -value : value;
}

int64_t RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  // Lies just below the int64_t maximum of about 9.22e18, since converting a double outside the
  // range is undefined.
  constexpr double kLimit = 9.0e18;
  if (value > kLimit) return static_cast<int64_t>(kLimit);
  if (value < -kLimit) return static_cast<int64_t>(-kLimit);
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
  return static_cast<int64_t>(std::nearbyint(value));  // default rounding mode is to nearest-even
}

int16_t ClampInt16(int64_t v) {
  if (v > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
  if (v < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(v);
}

int32_t ClampInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// "40000" gives 32767.
int16_t Int16Value(std::string_view text) {
  return ClampInt16(RoundHalfEven(NumericValue(text)));
}
int32_t Int32Value(std::string_view text) {
  return ClampInt32(RoundHalfEven(NumericValue(text)));
}

// Cuts or pads to exactly width characters.
std::string FixedField(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string TrimLeft(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return std::string(text.substr(start));
}

std::string Trim(std::string_view text) {
  return TrimLeft(TrimRight(text));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}
