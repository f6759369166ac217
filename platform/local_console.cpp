/*
 * Write runs a byte-by-byte state machine: plain characters go to PutChar, and a finished sequence
 * goes to Csi, which moves the cursor, erases cells or has ApplySgr change the attribute.
 * Printing, erasing and scrolling all reach the grid through SetCell, which stamps a row only when
 * a cell really differs. Reset and Restore write the cells directly and therefore stamp all rows
 * themselves. The column may rest at 81 after a character in column 80, which means a wrap is due
 * but not yet done.
 */
#include "platform/local_console.h"

#include <algorithm>
#include <vector>

namespace {

// ANSI colour digit (30 + n) to PC colour number.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The result has at least one element, so callers may read index 0 unchecked. An empty parameter
// counts as 0: "1;;5" gives 1, 0, 5. Characters such as "?" are skipped, so "?25" gives 25.
std::vector<int> SplitParams(const std::string& params) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      // The cap stops a long digit run from overflowing the int, and keeps cursor sums small
      // before they are clamped.
      value = std::min(value * 10 + (c - '0'), 9999);
      any = true;
    } else if (c == ';') {
      out.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  out.push_back(any ? value : 0);
  return out;
}

}  // namespace

void LocalConsole::Reset() {
  cells_.fill(Cell{});
  row_ = col_ = 1;
  savedRow_ = savedCol_ = 1;
  attr_ = 0x07;
  scrollTop_ = 1;
  scrollBottom_ = 23;
  cursorVisible_ = true;
  beeps_ = 0;
  // Stamps only grow: a reader that saw the screen before the reset still finds every row new.
  Touch();
  // Must follow Touch, so that the rows take the new stamp and not the previous one.
  rowStamps_.fill(stamp_);
  parse_ = Parse::Text;
  params_.clear();
}

Cell LocalConsole::At(int row, int col) const {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return Cell{};
  return cells_[(row - 1) * kCols + (col - 1)];
}

uint64_t LocalConsole::RowStamp(int row) const {
  return row >= 1 && row <= kRows ? rowStamps_[row - 1] : 0;
}

void LocalConsole::SetCell(int row, int col, Cell cell) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return;
  Cell& target = cells_[(row - 1) * kCols + (col - 1)];
  // Set even when the cell is already equal, whereas the stamps below move only on a real change.
  dirty_ = true;
  if (target == cell) return;
  target = cell;
  ++stamp_;
  rowStamps_[row - 1] = stamp_;
}

std::string LocalConsole::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= kCols; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

void LocalConsole::Clear(uint8_t attr) {
  ClearRows(1, kRows, attr);
  SetCursor(1, 1);
}

void LocalConsole::ClearRows(int top, int bottom, uint8_t attr) {
  for (int r = std::max(top, 1); r <= std::min(bottom, kRows); ++r) {
    for (int c = 1; c <= kCols; ++c) SetCell(r, c, Cell{' ', attr});
  }
  // Takes a stamp even if no cell changed; rows that were already blank in this attribute keep
  // their old row stamp.
  Touch();
}

void LocalConsole::SetCursor(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  Touch();
}

void LocalConsole::SetScrollRegion(int top, int bottom) {
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, 1, kRows);
  if (top > bottom) std::swap(top, bottom);
  scrollTop_ = top;
  scrollBottom_ = bottom;
}

void LocalConsole::ScrollUp() {
  // Copies from the top down, so each row is read before it is overwritten. Rows outside the
  // region stay as they are.
  for (int r = scrollTop_; r < scrollBottom_; ++r) {
    for (int c = 1; c <= kCols; ++c) SetCell(r, c, At(r + 1, c));
  }
  for (int c = 1; c <= kCols; ++c) SetCell(scrollBottom_, c, Cell{' ', attr_});
}

void LocalConsole::LineFeed() {
  // Only the region's last row scrolls. Below the region the cursor steps down as far as row 25
  // and then stays there; the column is kept in every case.
  if (row_ == scrollBottom_) {
    ScrollUp();
  } else if (row_ < kRows) {
    ++row_;
  }
  Touch();
}

void LocalConsole::PutChar(uint8_t c) {
  if (col_ > kCols) {
    // The PC console wraps to the next line when a character is written past column 80.
    col_ = 1;
    LineFeed();
  }
  SetCell(row_, col_, Cell{c, attr_});
  // May leave the column at 81. The wrap waits for the next character, so filling the last column
  // of the bottom row does not scroll by itself.
  ++col_;
}

void LocalConsole::PutText(int row, int col, std::string_view text, uint8_t attr) {
  SetCursor(row, col);
  const uint8_t saved = attr_;
  attr_ = attr;
  for (char c : text) PutChar(static_cast<uint8_t>(c));
  attr_ = saved;
  // Drops a wrap still due, so the next character written overwrites column 80 instead of starting
  // a new line.
  if (col_ > kCols) col_ = kCols;
}

// Unpacks the current attribute first, so whatever the parameters don't mention is kept. From 07h,
// "1;33;44" sets bold, foreground 6 and background 1, giving 1Eh. An empty list arrives as a
// single 0 and resets to 07h.
void LocalConsole::ApplySgr() {
  bool bold = (attr_ & 0x08) != 0;
  bool blink = (attr_ & 0x80) != 0;
  int fg = attr_ & 0x07;
  int bg = (attr_ >> 4) & 0x07;
  for (int p : SplitParams(params_)) {
    if (p == 0) {
      bold = blink = false;
      fg = 7;
      bg = 0;
    } else if (p == 1) {
      bold = true;
    } else if (p == 5) {
      blink = true;
    } else if (p == 22) {
      bold = false;
    } else if (p == 25) {
      blink = false;
    } else if (p >= 30 && p <= 37) {
      fg = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      bg = kAnsiToPc[p - 40];
    }
  }
  attr_ = static_cast<uint8_t>((blink ? 0x80 : 0) | bg << 4 | fg | (bold ? 0x08 : 0));
}

void LocalConsole::Csi(char final) {
  std::vector<int> p = SplitParams(params_);
  // A missing or zero parameter takes the fallback, so both ESC [ A and ESC [ 0 A move up one row.
  auto arg = [&](size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
  switch (final) {
    case 'f':
    case 'H':
      SetCursor(arg(0, 1), arg(1, 1));
      break;
    case 'A':
      SetCursor(row_ - arg(0, 1), col_);
      break;
    case 'B':
      SetCursor(row_ + arg(0, 1), col_);
      break;
    case 'C':
      SetCursor(row_, std::min(col_, kCols) + arg(0, 1));
      break;
    case 'D':
      // A column of 81 counts as 80 here, so moving left by one from a full line lands on 79.
      SetCursor(row_, std::min(col_, kCols) - arg(0, 1));
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      SetCursor(savedRow_, savedCol_);
      break;
    case 'm':
      ApplySgr();
      break;
    case 'J':
      // Erase the door's area only; rows 24 and 25 belong to the status line.
      if (p[0] == 2) {
        ClearRows(scrollTop_, scrollBottom_, attr_);
        SetCursor(1, 1);
      }
      break;
    case 'K':
      if (p[0] == 0) {
        for (int c = std::min(col_, kCols); c <= kCols; ++c) SetCell(row_, c, Cell{' ', attr_});
      }
      break;
    default:
      break;
  }
}

// Over the complexity limit: the ANSI interpreter's state machine, one case per state.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void LocalConsole::Write(std::string_view bytes) {
  for (char ch : bytes) {
    const uint8_t c = static_cast<uint8_t>(ch);
    switch (parse_) {
      case Parse::Text:
        if (c == 27) {
          parse_ = Parse::Escape;
        } else if (c == '\r') {
          col_ = 1;
          Touch();
        } else if (c == '\n') {
          LineFeed();
        } else if (c == 8) {
          if (col_ > 1) --col_;
          Touch();
        } else if (c == 7) {
          Beep();
        } else {
          PutChar(c);
        }
        break;
      case Parse::Escape:
        if (c == '[') {
          parse_ = Parse::Csi;
          params_.clear();
        } else {
          // The byte after the ESC is swallowed, not printed.
          parse_ = Parse::Text;
        }
        break;
      case Parse::Csi:
        if ((c >= '0' && c <= '9') || c == ';' || c == '?' || c == '=') {
          // Characters past 32 are dropped but still consumed, so an overlong sequence uses
          // bounded memory and none of it is printed.
          if (params_.size() < 32) params_ += static_cast<char>(c);
        } else {
          parse_ = Parse::Text;
          // Any byte that is not a parameter character ends the sequence; Csi ignores those it
          // does not handle.
          Csi(static_cast<char>(c));
        }
        break;
    }
  }
}

// Keeps cells only, not the cursor, attribute or scroll region. "A" in attribute 07h becomes
// 0741h.
SavedScreen LocalConsole::Save() const {
  SavedScreen out{};
  for (size_t i = 0; i < cells_.size(); ++i) {
    out[i] = static_cast<uint16_t>(cells_[i].ch | cells_[i].attr << 8);
  }
  return out;
}

void LocalConsole::Restore(const SavedScreen& saved) {
  for (size_t i = 0; i < cells_.size(); ++i) {
    cells_[i] = Cell{static_cast<uint8_t>(saved[i] & 0xFF), static_cast<uint8_t>(saved[i] >> 8)};
  }
  Touch();
  rowStamps_.fill(stamp_);
}
