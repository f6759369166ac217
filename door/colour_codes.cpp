/*
 * Turns text with colour codes into two copies, one carrying ANSI colour sequences and one plain.
 * ColourText starts both from the same text, and ProcessPairs then rewrites them in step, one pair
 * per pass, until no code character has a partner left. The colours come from two tables through
 * AnsiColourSequence, and nothing is kept between calls.
 */
#include "door/colour_codes.h"

namespace {

// Indexed by PC colour, where 1 is blue and 4 red, so the ANSI digits do not run in order. Each
// entry ends in a semicolon because a kBackground entry must complete the sequence.
constexpr const char* kForeground[16] = {"[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;",
                                         "[0;33;", "[0;37;", "[1;30;", "[1;34;", "[1;32;", "[1;36;",
                                         "[1;31;", "[1;35;", "[1;33;", "[1;37;"};
constexpr const char* kBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};
const std::string kReset = std::string(1, kEsc) + "[0m";

// The code characters and the colour each pair gives.
int16_t CodeColour(char c) {
  switch (c) {
    case '~':
      return 9;
    case '`':
      return 10;
    case '@':
      return 11;
    case '^':
      return 12;
    case '|':
      return 13;
    case '{':
      return 14;
    case '}':
      return 15;
    default:
      return -1;
  }
}

bool IsCode(char c) {
  return CodeColour(c) >= 0;
}
bool IsPrefix(char c) {
  return c == '*' || c == '%';
}

void EraseFirst(std::string& s, char c) {
  size_t at = s.find(c);
  if (at != std::string::npos) s.erase(at, 1);
}

// The call's colour, in its blinking form for a blinking call.
std::string CallColour(int16_t fg, int16_t bg, bool blink, bool colourOn) {
  const std::string sequence = AnsiColourSequence(fg, bg, colourOn).Full();
  return blink ? BlinkForm(sequence, fg) : sequence;
}

// Pair processing over the coloured copy; positions are 0-based here.
void ProcessPairs(std::string& coloured, std::string& plain, int16_t fg, int16_t bg, bool blink,
                  bool colourOn) {
  size_t scanFrom = 0;
  for (;;) {
    const size_t limit = coloured.size();
    bool replaced = false;
    for (size_t p = scanFrom; p < limit && p < coloured.size(); ++p) {
      const char c = coloured[p];
      if (!IsCode(c)) continue;
      const size_t q = coloured.find(c, p + 1);
      if (q == std::string::npos) continue;  // unmatched: stays visible

      int16_t k = CodeColour(c);
      bool blinkPair = false;
      size_t beforeLen = p;
      // The two-character prefix is tested first; otherwise "*%^" would match the single "%" and
      // leave the "*" visible.
      if (p >= 2 && IsPrefix(coloured[p - 2]) && IsPrefix(coloured[p - 1]) &&
          coloured[p - 2] != coloured[p - 1]) {
        beforeLen = p - 2;
        blinkPair = true;
        k = static_cast<int16_t>(k - 8);
      } else if (p >= 1 && coloured[p - 1] == '*') {
        beforeLen = p - 1;
        k = static_cast<int16_t>(k - 8);
      } else if (p >= 1 && coloured[p - 1] == '%') {
        beforeLen = p - 1;
        blinkPair = true;
      }
      std::string enclosedSeq = AnsiColourSequence(k, bg, colourOn).Full();
      if (blinkPair) enclosedSeq = BlinkForm(enclosedSeq, k);
      const std::string afterSeq = CallColour(fg, bg, blink, colourOn);

      std::string rebuilt = coloured.substr(0, beforeLen);
      // Needed because a bright sequence does not switch blinking off, nor a blinking one bold.
      rebuilt += kReset;
      rebuilt += enclosedSeq;
      rebuilt.append(coloured, p + 1, q - p - 1);
      rebuilt += kReset;
      rebuilt += afterSeq;
      rebuilt.append(coloured, q + 1, std::string::npos);
      coloured = std::move(rebuilt);

      // ColourText has already stripped a prefixed opener from plain, so the second call may find
      // nothing, which EraseFirst tolerates.
      EraseFirst(plain, c);
      EraseFirst(plain, c);
      // This falls inside the reset just inserted, so the enclosed text is scanned again and a
      // pair of another code nested in it is handled too. Each pass removes two code characters
      // and the sequences contain none, so the loop ends.
      scanFrom = p + 1;
      replaced = true;
      break;
    }
    if (!replaced) return;
  }
}

}  // namespace

ColourSequence AnsiColourSequence(int16_t colour, int16_t background, bool colourOn) {
  if (!colourOn) return {std::string(1, kEsc) + "[1;37;", "40m"};
  const char* fg = colour >= 0 && colour <= 14 ? kForeground[colour] : kForeground[15];
  const char* bg = background >= 0 && background <= 7 ? kBackground[background] : "40m";
  return {std::string(1, kEsc) + fg, bg};
}

std::string BlinkForm(const std::string& sequence, int16_t colour) {
  if (sequence.size() < 3) return sequence;
  std::string blinking = sequence;
  // Index 2 is the digit after ESC and the bracket: [0;31;40m becomes [5;31;40m.
  blinking[2] = '5';
  if (colour >= 0 && colour <= 7) return blinking;
  return sequence + blinking;
}

std::string StripColourPrefixes(std::string text, size_t start) {
  const size_t n = text.size();
  // start counts from 1, and 0 is taken like 1. n is the length before any erasing, so the tests
  // inside compare with the current size.
  for (size_t d = start == 0 ? 0 : start - 1; d < n; ++d) {
    if (d + 2 < text.size() && IsPrefix(text[d]) && IsPrefix(text[d + 1]) &&
        text[d] != text[d + 1] && IsCode(text[d + 2])) {
      text.erase(d, 3);
    }
    if (d + 1 < text.size() && IsPrefix(text[d]) && IsCode(text[d + 1])) text.erase(d, 2);
  }
  return text;
}

ColourCopies ColourText(std::string_view text, int16_t fg, int16_t bg, bool blink, bool colourOn,
                        bool codes) {
  ColourCopies copies{CallColour(fg, bg, blink, colourOn) + std::string(text), std::string(text)};
  if (codes) {
    if (copies.plain.find_first_of("*%") != std::string::npos) {
      copies.plain = StripColourPrefixes(copies.plain, 1);
    }
    ProcessPairs(copies.coloured, copies.plain, fg, bg, blink, colourOn);
  }
  return copies;
}
