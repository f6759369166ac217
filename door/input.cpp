#include "door/input.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/hang_up.h"
#include "door/node_monitor.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "door/sysop_keys.h"
#include "door/watch.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "serial/serial_line.h"

namespace {

constexpr size_t kMaxWrappedLines = 20;
// An answer of "no limit" (the chat's lines) still ends where the screen does: the wrapped rows
// and the row being typed. Keys past it are refused with the bell, so a flood costs nothing.
constexpr size_t kMaxUnlimitedLength = (kMaxWrappedLines + 1) * 80;
constexpr int32_t kSecondsPerDay = 86400;
constexpr int16_t kLastColumn = 80;
// Word wrap moves only a part that fits on the next row: a longer word is not wrapped.
constexpr size_t kMaxMovedPart = kLastColumn - 1;

// The working state of one GetInput call; the line itself is doorSession.input.lastInput, so the
// shell and the chat can put it back.
struct InputCall {
  int16_t maxLen = 0, echoFg = 0, echoBg = 0;
  bool autoReturn = false, echo = false;
  int32_t timeout = 0;  // seconds; 0: no limit
  int16_t startCol = 1;
  int32_t startSecond = 0;
  int64_t startSecondMillis = 0;  // local millis at the start of the call's first second
  std::vector<std::string> wrapped;
  size_t wrappedTotal = 0;
  // The line's last blank, kept as keys come and go so that no key searches the line.
  size_t lastBlank = std::string::npos;
  // The last character stands in column 80 and the position is past it; cursorCol, which
  // stays within the screen, then reads 80.
  bool pastEnd = false;
  int32_t refreshedSecond = -1;  // the 30-second mark already refreshed
  // Set by the first refused key since the loop last waited: a burst of keys that arrive
  // together (a paste, a flood) rings once.
  bool bellRung = false;
  int64_t nowMillis = 0;  // the pass's time, read once
  int32_t nowSecond = 0;

  size_t Total() const { return wrappedTotal + doorSession.input.lastInput.size(); }
  // The column after the line's last character.
  int Column() const { return doorSession.cursor.col + (pastEnd ? 1 : 0); }
};

int32_t SecondsSince(int32_t start, int32_t now) {
  const int32_t d = now - start;
  return d < 0 ? d + kSecondsPerDay : d;  // the call ran past midnight
}

// What a caller may type above ASCII: the code page's letters and symbols (accents, currency,
// Greek, mathematical signs). Not the shades, lines and blocks of 176..223: they draw the
// screens' boxes, bars and shadows, a name made of them would pass for part of a frame, and
// none is a letter. Not 255 either, a blank that word wrap and the trims do not see as one.
bool TypeableAboveAscii(int c) {
  return (c >= 128 && c <= 175) || (c >= 224 && c <= 254);
}

void ReadTime(InputCall& call) {
  call.nowMillis = TheClock().LocalMillis();
  call.nowSecond = SecondOfDayAt(call.nowMillis);
}

// The last blank among the characters a wrap could move; blanks further back are a row away.
size_t LastBlankInReach(const std::string& line) {
  const size_t from = line.size() > kMaxMovedPart + 1 ? line.size() - kMaxMovedPart - 1 : 0;
  for (size_t i = line.size(); i > from; --i) {
    if (line[i - 1] == ' ') return i - 1;
  }
  return std::string::npos;
}

// The most recent wrapped line becomes the line again, the position after its end on the row
// above.
void Unwrap(InputCall& call) {
  DoorSession& s = doorSession;
  std::string previous = std::move(call.wrapped.back());
  call.wrapped.pop_back();
  call.wrappedTotal -= previous.size();
  const size_t base = call.wrapped.empty() ? static_cast<size_t>(call.startCol) : 1;
  const size_t column = previous.size() + base;
  call.pastEnd = column > static_cast<size_t>(kLastColumn);
  s.cursor.col = static_cast<int16_t>(std::min<size_t>(column, kLastColumn));
  s.cursor.row = static_cast<int16_t>(std::max(1, s.cursor.row - 1));
  Show("", {.fg = call.echoFg, .bg = call.echoBg, .row = s.cursor.row, .col = s.cursor.col});
  s.input.lastInput = std::move(previous);
  call.lastBlank = LastBlankInReach(s.input.lastInput);
}

void EraseLastCharacter(InputCall& call) {
  DoorSession& s = doorSession;
  const bool inLastColumn = call.pastEnd;
  if (call.pastEnd) {
    call.pastEnd = false;  // the character is in column 80, where cursorCol already is
  } else if (s.cursor.col > 1) {
    --s.cursor.col;
  } else {
    s.cursor.row = static_cast<int16_t>(std::max(1, s.cursor.row - 1));
    s.cursor.col = kLastColumn;
  }
  ScreenRecord().SetCell(s.cursor.row, s.cursor.col, Cell{' ', 0x07});
  if (s.terminal.localMode == 0) {
    // After column 80 a terminal's backspace goes to column 79 (the pending wrap is simply
    // dropped), so an ANSI caller is told the cell instead.
    if (inLastColumn && s.terminal.ansiMode == -1) {
      const std::string cell = std::string(1, kEsc) + "[" + std::to_string(s.cursor.row) + ";" +
                               std::to_string(kLastColumn) + "f";
      SendRemote(cell + " " + cell);
    } else {
      SendRemote("\b \b");
    }
  }
  s.input.lastInput.pop_back();
  if (call.lastBlank == s.input.lastInput.size())
    call.lastBlank = LastBlankInReach(s.input.lastInput);
  PlaceLocalCursor();
}

void Backspace(InputCall& call) {
  DoorSession& s = doorSession;
  // A wrap at a blank leaves the line empty: the character before the position is then that
  // blank, at the end of the row above.
  if (s.input.lastInput.empty() && !call.wrapped.empty()) Unwrap(call);
  if (s.input.lastInput.empty()) return;
  EraseLastCharacter(call);
  if (s.input.lastInput.empty() && !call.wrapped.empty()) Unwrap(call);
}

// The part after the line's last blank moves to the next row once the echo passes column 79.
void WordWrap(InputCall& call) {
  DoorSession& s = doorSession;
  if (call.lastBlank == std::string::npos || call.wrapped.size() >= kMaxWrappedLines) return;
  const size_t keep = call.lastBlank + 1;
  if (s.input.lastInput.size() - keep > kMaxMovedPart) return;
  std::string moved = s.input.lastInput.substr(keep);
  s.input.lastInput.resize(keep);
  call.wrappedTotal += keep;
  call.wrapped.push_back(std::move(s.input.lastInput));
  s.cursor.col =
      static_cast<int16_t>(std::max<int>(1, call.Column() - static_cast<int>(moved.size())));
  call.pastEnd = false;
  Show(std::string(moved.size(), ' '), {.fg = call.echoFg, .bg = call.echoBg, .newline = true});
  Show(moved, {.fg = call.echoFg, .bg = call.echoBg});
  s.input.lastInput = std::move(moved);
  call.lastBlank = std::string::npos;
}

void RingBell(InputCall& call) {
  if (call.bellRung) return;
  Show("", {.fg = 15, .bell = true});
  call.bellRung = true;
}

// A printable character; true when it completes an autoReturn input.
bool TypeCharacter(InputCall& call, char c) {
  DoorSession& s = doorSession;
  s.timing.lastKeySecond = call.nowSecond;
  const bool limited = call.maxLen > 0;
  const bool full = limited ? !call.autoReturn && call.Total() >= static_cast<size_t>(call.maxLen)
                            : call.Total() >= kMaxUnlimitedLength;
  if (full) {
    RingBell(call);
    return false;
  }
  if (call.echo) {
    const bool lastColumn = s.cursor.col >= kLastColumn;
    EchoKey(c, call.echoFg, call.echoBg);
    if (lastColumn) call.pastEnd = true;
  }
  s.input.lastInput += c;
  if (c == ' ') call.lastBlank = s.input.lastInput.size() - 1;
  // Without echo the position does not move, and nothing may be shown.
  if (call.echo && call.Column() > 79) WordWrap(call);
  return limited && call.autoReturn && call.Total() >= static_cast<size_t>(call.maxLen);
}

// How long the loop may sleep: until the next 30-second status mark, the time-out, or the
// supervision's next deadline, whichever is first.
int64_t WaitMillis(const InputCall& call) {
  Clock& clock = TheClock();
  const int64_t now = clock.LocalMillis();
  // Local millis count from a midnight, and a day is a whole number of 30-second marks.
  int64_t deadline = (now / 30000 + 1) * 30000;
  if (call.timeout != 0)
    deadline = std::min(deadline, call.startSecondMillis + (int64_t{call.timeout} + 1) * 1000);
  deadline = std::min(deadline, NextWatchDeadline(doorSession.timing.lastKeySecond));
  return std::max<int64_t>(deadline - now, 1);
}

// The caller's answer time starts at the current second.
void StartAnswerTime(InputCall& call) {
  call.startSecond = call.nowSecond;
  call.startSecondMillis = call.nowMillis - call.nowMillis % 1000;
}

bool TimedOut(const InputCall& call) {
  return call.timeout != 0 && SecondsSince(call.startSecond, call.nowSecond) > call.timeout;
}

// The pass's start: one reading of the clock (a flood of keys must not cost a clock call per
// step), the supervision, a hang-up, and the status line once per 30-second mark.
void StartPass(InputCall& call) {
  ReadTime(call);
  WatchSessionAt(doorSession.timing.lastKeySecond, call.nowSecond);
  CheckCarrierEvent();
  // The pass may land exactly on consecutive marks.
  if (call.nowSecond % 30 == 0) {
    if (call.refreshedSecond != call.nowSecond) {
      DrawStatusLine();
      call.refreshedSecond = call.nowSecond;
    }
  } else {
    call.refreshedSecond = -1;
  }
}

// What one pass took, and where from: both the caller's key and the sysop's may come in the same
// pass.
struct PassKeys {
  bool callerLine = false;  // the caller's line is read (a remote session with a line)
  bool callerByte = false;  // a byte came from it, whether or not it completed a key
  int caller = 0;           // the caller's key; 0 for none
  int local = 0;            // the sysop's key: the door's keyboard, else a watcher's
  int watcher = 0;          // nonzero: local came from this watcher (tanglemat --watch)

  // The key typed into the line: the local key wins over the caller's character of the same
  // pass, and the sysop's function keys leave the caller's character its place.
  int Typed() const { return local > 0 && local < 256 ? local : caller; }
};

// The caller's next key from his line, if any.
void TakeCallerKey(const InputCall& call, PassKeys& keys) {
  DoorSession& s = doorSession;
  keys.callerLine = s.terminal.localMode == 0 && Services().line != nullptr;
  if (!keys.callerLine) return;
  if (Line().CarrierLost() != 0) RaiseCarrierLost();
  const int byte = Line().ReadChar();
  CheckCarrierEvent();
  keys.callerByte = byte != 0;
  if (!keys.callerByte || (s.port.fossilMode == 1 && byte == '*')) return;
  // Only printable keys, Backspace, Enter and the line's mark for a key it could not give count
  // from the caller: his Escape is ignored, and a key sequence gives a PC key code, which no
  // caller key uses.
  keys.caller = s.input.callerKeys.Feed(static_cast<uint8_t>(byte), call.nowMillis).key;
}

PassKeys TakeKeys(const InputCall& call) {
  PassKeys keys;
  TakeCallerKey(call, keys);
  Keyboard* keyboard = Services().keyboard;
  keys.local = keyboard != nullptr ? keyboard->ReadKey() : 0;
  // A watcher's key is a key of the sysop's own: it acts even where the door's keyboard may be
  // the caller's.
  if (keys.local == 0 && Services().monitor != nullptr)
    keys.local = Services().monitor->ReadKey(keys.watcher);
  return keys;
}

// Nothing came this pass and nothing waits on the caller's line: the loop may sleep.
bool Idle(const PassKeys& keys) {
  return !keys.callerByte && keys.local == 0 && (!keys.callerLine || Line().InputWaiting() == 0);
}

// The typed key's edit; true when it ends the answer (Enter, or autoReturn at maxLen).
bool ApplyKey(InputCall& call, int c) {
  if (c == kKeyBackspace) {
    Backspace(call);
  } else if (c == kKeyEnter) {
    return true;
  } else if ((c >= 32 && c <= 127) || TypeableAboveAscii(c)) {
    // The sysop's keyboard gives the code page's characters too (decoded from his terminal's
    // UTF-8), so a name typed at the console is stored as the caller's would be.
    return TypeCharacter(call, static_cast<char>(c));
  } else if (c == kNotInCp437) {
    // The mark for a character typed that the code page lacks.
    doorSession.timing.lastKeySecond = call.nowSecond;
    RingBell(call);
  }
  return false;
}

// The sysop's key as a hot key; true when it ends the input with the line as it stands.
bool ApplyLocalKey(InputCall& call, const PassKeys& keys) {
  if (keys.local == 0) return false;
  doorSession.timing.lastKeySecond = call.nowSecond;
  if (!Services().sysopKeyboard && keys.watcher == 0) return false;
  if (ApplySysopKey(keys.local, keys.watcher)) return true;
  // A sysop key may have taken time (the shell, the chat), after which the caller's answer time
  // starts again.
  ReadTime(call);
  if (keys.local == kKeyF5 || keys.local == kKeyF10) StartAnswerTime(call);
  return false;
}

// After Enter: the line ends on screen, and the wrapped rows and the last one are one answer.
std::string& FinishAnswer(InputCall& call) {
  DoorSession& s = doorSession;
  if (s.input.promptPending == 1) {
    s.input.promptPending = 0;
  } else {
    NewLines(1);
  }
  if (!call.wrapped.empty()) {
    std::string joined;
    joined.reserve(call.Total());
    for (const std::string& line : call.wrapped) joined += line;
    joined += s.input.lastInput;
    s.input.lastInput = std::move(joined);
  }
  return s.input.lastInput;
}

}  // namespace

void GetInput(int16_t maxLen, int32_t timeout, int16_t echoFg, int16_t echoBg, int16_t autoReturn,
              std::string_view prompt, int16_t promptFg, int16_t promptBg, int16_t promptRow,
              int16_t promptCol, int16_t echo) {
  ReadInput({maxLen, timeout, echoFg, echoBg, autoReturn == 1, prompt, promptFg, promptBg,
             promptRow, promptCol, echo == 1});
}

std::string ReadInput(const InputOptions& o) {
  DoorSession& s = doorSession;
  s.input.lastInput.clear();
  InputCall call;
  call.maxLen = o.maxLen;
  call.echoFg = o.echoFg;
  call.echoBg = o.echoBg;
  call.autoReturn = o.autoReturn;
  call.echo = o.echo;
  call.timeout = o.timeout;
  call.startCol = s.cursor.col;
  ReadTime(call);
  s.timing.lastKeySecond = call.nowSecond;
  StartAnswerTime(call);
  Show(o.prompt,
       {.fg = o.promptFg, .bg = o.promptBg, .row = o.promptRow, .col = o.promptCol, .codes = true});

  for (;;) {
    StartPass(call);
    const PassKeys keys = TakeKeys(call);
    if (ApplyKey(call, keys.Typed())) return FinishAnswer(call);
    if (ApplyLocalKey(call, keys)) return s.input.lastInput;
    if (TimedOut(call)) {
      s.input.lastInput = "-1";
      return s.input.lastInput;
    }
    if (Idle(keys)) {
      CheckCarrierEvent();
      WaitForInputOrDeadline(WaitMillis(call));
      call.bellRung = false;
    }
  }
}
