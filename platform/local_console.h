#pragma once
// The sysop's 80 x 25 text screen as a cell buffer. It knows nothing of terminals: it interprets
// the ANSI sequences the door writes and keeps every cell for read-back; a renderer draws it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // PC attribute: blink << 7 | background << 4 | foreground
  bool operator==(const Cell&) const = default;
};

// One 16-bit word per cell, character low, attribute high, row by row (the SCRSAVE layout).
using SavedScreen = std::array<uint16_t, 2000>;

class LocalConsole {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  LocalConsole() { Reset(); }
  void Reset();

  // Writes bytes at the cursor, interpreting CR, LF, BS, BEL and the ANSI sequences
  // ESC [ r ; c f|H, ESC [ n A|B|C|D, ESC [ s|u, ESC [ ... m, ESC [ 2J, ESC [ 0K|K.
  void Write(std::string_view bytes);
  // Writes text directly, without interpretation, from (row, col) in attr; the cursor follows.
  void PutText(int row, int col, std::string_view text, uint8_t attr);
  void SetCell(int row, int col, Cell cell);
  Cell At(int row, int col) const;     // 1-based; outside the screen gives a blank
  std::string RowText(int row) const;  // the 80 characters of a row, for tests

  void Clear(uint8_t attr = 0x07);  // all 25 rows
  void ClearRows(int top, int bottom, uint8_t attr);
  void SetCursor(int row, int col);
  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  uint8_t Attr() const { return attr_; }
  void SetScrollRegion(int top, int bottom);
  int ScrollTop() const { return scrollTop_; }
  int ScrollBottom() const { return scrollBottom_; }
  void ShowCursor(bool visible) {
    cursorVisible_ = visible;
    Touch();
  }
  bool CursorVisible() const { return cursorVisible_; }
  void Beep() { ++beeps_; }

  SavedScreen Save() const;
  void Restore(const SavedScreen& saved);

  // Bookkeeping for the renderer: what changed since it last drew, and beeps to sound.
  bool Dirty() const { return dirty_; }
  void MarkDrawn() { dirty_ = false; }
  unsigned Beeps() const { return beeps_; }

  // The same for any number of readers (the local renderer and the node's watchers): every
  // change takes a new stamp, and a row whose cells change keeps the stamp of its last change,
  // so a reader that remembers the stamp it last saw finds the changed rows without comparing
  // the screen.
  uint64_t Stamp() const { return stamp_; }
  uint64_t RowStamp(int row) const;  // 1-based; 0 outside the screen
  // The screen is to be drawn again whole, not from its changes (the display turned back on).
  void RequestRedraw() {
    ++redraws_;
    Touch();
  }
  unsigned RedrawRequests() const { return redraws_; }

 private:
  void PutChar(uint8_t c);
  void LineFeed();
  void ScrollUp();
  void ApplySgr();
  void Csi(char final);
  void Touch() {
    dirty_ = true;
    ++stamp_;
  }

  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1, col_ = 1;
  int savedRow_ = 1, savedCol_ = 1;
  uint8_t attr_ = 0x07;
  int scrollTop_ = 1, scrollBottom_ = 23;
  bool cursorVisible_ = true;
  bool dirty_ = true;
  unsigned beeps_ = 0;
  uint64_t stamp_ = 1;
  std::array<uint64_t, kRows> rowStamps_{};
  unsigned redraws_ = 0;
  // Parser state survives between writes, so a sequence may be split across two of them.
  enum class Parse { Text, Escape, Csi } parse_ = Parse::Text;
  std::string params_;
};
