#include "door/display.h"

#include <algorithm>

#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "platform/number_text.h"

namespace {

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

// Pair processing over the coloured copy C; positions are 0-based here.
void ProcessPairs(std::string& coloured, std::string& plain, int16_t fg, int16_t bg,
                  int16_t blink) {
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
      std::string enclosedSeq = AnsiColour(k, bg).Full();
      if (blinkPair) enclosedSeq = BlinkForm(enclosedSeq, k);
      std::string afterSeq = AnsiColour(fg, bg).Full();
      if (blink != 0) afterSeq = BlinkForm(afterSeq, fg);

      std::string rebuilt = coloured.substr(0, beforeLen);
      rebuilt += kReset;
      rebuilt += enclosedSeq;
      rebuilt.append(coloured, p + 1, q - p - 1);
      rebuilt += kReset;
      rebuilt += afterSeq;
      rebuilt.append(coloured, q + 1, std::string::npos);
      coloured = std::move(rebuilt);

      EraseFirst(plain, c);
      EraseFirst(plain, c);
      scanFrom = p + 1;
      replaced = true;
      break;
    }
    if (!replaced) return;
  }
}

}  // namespace

ColourSequence AnsiColour(int16_t colour, int16_t background) {
  if (doorSession.colourMode == 0) return {std::string(1, kEsc) + "[1;37;", "40m"};
  const char* fg = colour >= 0 && colour <= 14 ? kForeground[colour] : kForeground[15];
  const char* bg = background >= 0 && background <= 7 ? kBackground[background] : "40m";
  return {std::string(1, kEsc) + fg, bg};
}

std::string BlinkForm(const std::string& sequence, int16_t colour) {
  if (sequence.size() < 3) return sequence;
  std::string blinking = sequence;
  blinking[2] = '5';
  if (colour >= 0 && colour <= 7) return blinking;
  return sequence + blinking;
}

std::string StripColourPrefixes(std::string text, size_t start) {
  const size_t n = text.size();
  for (size_t d = start == 0 ? 0 : start - 1; d < n; ++d) {
    if (d + 2 < text.size() && IsPrefix(text[d]) && IsPrefix(text[d + 1]) &&
        text[d] != text[d + 1] && IsCode(text[d + 2])) {
      text.erase(d, 3);
    }
    if (d + 1 < text.size() && IsPrefix(text[d]) && IsCode(text[d + 1])) text.erase(d, 2);
  }
  return text;
}

void SendRemote(std::string_view text) {
  if (doorSession.localMode != 0 || Services().line == nullptr) return;
  Line().SendString(text);
  CheckCarrierEvent();
}

void PlaceLocalCursor() {
  Console().SetCursor(doorSession.cursorRow, doorSession.cursorCol);
}

void DisplayText(std::string_view textIn, int16_t fg, int16_t bg, int16_t blink, int16_t bell,
                 int16_t row, int16_t col, int16_t newline, int16_t center, int16_t caseFold,
                 int16_t codes) {
  DoorSession& s = doorSession;
  if (row != 0) s.cursorRow = row;
  if (col != 0) s.cursorCol = col;

  std::string text(textIn);
  if (caseFold == 1) text = UpperCase(text);
  if (caseFold == -1) text = LowerCase(text);

  std::string lead = AnsiColour(fg, bg).Full();
  if (blink != 0) lead = BlinkForm(lead, fg);
  std::string coloured = lead + text;
  std::string plain = text;

  if (codes != 0) {
    if (plain.find_first_of("*%") != std::string::npos) plain = StripColourPrefixes(plain, 1);
    ProcessPairs(coloured, plain, fg, bg, blink);
  }

  s.cursorRow = std::clamp<int16_t>(s.cursorRow, 1, 23);
  s.cursorCol = std::clamp<int16_t>(s.cursorCol, 1, 80);

  if (center == 1 && plain.size() <= 80) {
    const int d = 80 - static_cast<int>(plain.size());
    s.cursorCol = static_cast<int16_t>(d >= 2 ? d / 2 : 1);
  }

  std::string out;
  if (s.ansiMode == -1) {
    out = std::string(1, kEsc) + "[" + std::to_string(s.cursorRow) + ";" +
          std::to_string(s.cursorCol) + "f";
    out += s.colourMode == -1 ? coloured : plain;
    out += kReset;
  } else {
    out = plain;
  }

  if (s.localDisplay == -1) {
    PlaceLocalCursor();
    // The caller's terminal starts a coloured copy at its reset colours (the previous copy
    // ended with ESC [0m); so must the local screen, or a dark blinking ESC [5;3xm would keep
    // the bold of the white that is set after every text.
    if (s.ansiMode == -1 && s.colourMode == -1) Console().SetAttr(0x07);
    Console().Write(out);
  }
  if (s.localMode == 0) SendRemote(bell != 0 ? out + '\a' : out);

  s.cursorCol = static_cast<int16_t>(std::min<size_t>(s.cursorCol + plain.size(), 80));
  if (newline != 0) NewLines(1);
  Console().SetAttr(0x0F);
}

void NewLines(int16_t count) {
  DoorSession& s = doorSession;
  if (count < 1) return;
  for (int i = 0; i < count; ++i) {
    if (s.localMode == 0) SendRemote(kLineEnd);
    if (s.localDisplay == -1) Console().Write(kLineEnd);
    ++s.cursorRow;
    if (s.cursorRow > 23) {
      s.cursorRow = 23;
      if (s.localMode == 0 && s.lastInput != "\r") SendRemote(kLineEnd);
    }
  }
  s.cursorCol = 1;
}

void ClearScreen(int16_t background) {
  DoorSession& s = doorSession;
  s.cursorRow = 1;
  s.cursorCol = 1;
  int16_t bg = background;
  if (bg >= 32) {
    bg = 0;
  } else if (bg >= 24) {
    bg = static_cast<int16_t>(bg - 24);
  } else if (bg >= 16) {
    bg = static_cast<int16_t>(bg - 16);
  } else if (bg >= 8) {
    bg = static_cast<int16_t>(bg - 8);
  }
  if (bg < 0) bg = 0;
  const std::string sequence = AnsiColour(15, bg).Full() + kEsc + "[2J";
  if (s.localMode == 0) SendRemote(s.ansiMode == -1 ? sequence : std::string("\f"));
  if (s.localDisplay == -1) {
    Console().SetCursor(1, 1);
    if (s.ansiMode == -1) {
      Console().Write(sequence);
    } else {
      Console().ClearRows(1, 23, 0x07);
      Console().SetCursor(1, 1);
    }
    DrawStatusLine();
  }
}

void CLREOL(int16_t row, int16_t col, int16_t background) {
  if (row < 1 || row > 23 || col < 1 || col > 80) return;
  DoorSession& s = doorSession;
  const std::string sequence = AnsiColour(15, background).Full() + kEsc + "[0K";
  if (s.localDisplay == -1) {
    Console().SetCursor(row, col);
    Console().Write(sequence);
  }
  if (s.localMode == 0) {
    DisplayText("", 0, 0, 0, 0, row, col, 0, 0, 0, 0);
    // A plain terminal would print the sequence as text: it gets no erase.
    if (s.ansiMode == -1) SendRemote(sequence);
  }
  DisplayText("", 0, 0, 0, 0, s.cursorRow, s.cursorCol, 0, 0, 0, 0);
  PlaceLocalCursor();
}
