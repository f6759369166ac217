#include "door/input.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/display.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "door/sysop_keys.h"
#include "door/watch.h"
#include "platform/key_codes.h"

namespace {

constexpr size_t kMaxWrappedLines = 20;
constexpr int32_t kSecondsPerDay = 86400;

// The working state of one GetInput call; the line itself is doorSession.lastInput, so the
// shell and the chat can put it back.
struct InputCall {
  int16_t maxLen = 0, echoFg = 0, echoBg = 0, autoReturn = 0, echo = 0;
  int16_t startCol = 1;
  int32_t startSecond = 0;
  int64_t startSecondMillis = 0;  // local millis at the start of the call's first second
  std::vector<std::string> wrapped;
  size_t wrappedTotal = 0;
  int32_t refreshedSecond = -1;  // the 30-second mark already refreshed

  size_t Total() const { return wrappedTotal + doorSession.lastInput.size(); }
};

int32_t SecondsSince(int32_t start, int32_t now) {
  const int32_t d = now - start;
  return d < 0 ? d + kSecondsPerDay : d;  // the call ran past midnight
}

void Backspace(InputCall& call) {
  DoorSession& s = doorSession;
  if (!s.lastInput.empty()) {
    if (s.cursorCol > 1) {
      --s.cursorCol;
    } else {
      s.cursorRow = static_cast<int16_t>(std::max(1, s.cursorRow - 1));
      s.cursorCol = 80;
    }
    if (s.localDisplay == -1) Console().SetCell(s.cursorRow, s.cursorCol, Cell{' ', 0x07});
    if (s.localMode == 0) SendRemote("\b \b");
    s.lastInput.pop_back();
    PlaceLocalCursor();
  }
  if (s.lastInput.empty() && !call.wrapped.empty()) {
    std::string previous = std::move(call.wrapped.back());
    call.wrapped.pop_back();
    call.wrappedTotal -= previous.size();
    const int base = call.wrapped.empty() ? call.startCol : 1;
    s.cursorCol = static_cast<int16_t>(std::min<size_t>(previous.size() + base, 80));
    s.cursorRow = static_cast<int16_t>(std::max(1, s.cursorRow - 1));
    DisplayText("", call.echoFg, call.echoBg, 0, 0, s.cursorRow, s.cursorCol, 0, 0, 0, 0);
    s.lastInput = std::move(previous);
  }
}

// The part after the line's last blank moves to the next row once the echo passes column 79.
void WordWrap(InputCall& call) {
  DoorSession& s = doorSession;
  const size_t blank = s.lastInput.rfind(' ');
  if (blank == std::string::npos || call.wrapped.size() >= kMaxWrappedLines) return;
  std::string moved = s.lastInput.substr(blank + 1);
  call.wrapped.push_back(s.lastInput.substr(0, blank + 1));
  call.wrappedTotal += blank + 1;
  s.cursorCol =
      static_cast<int16_t>(std::max<int>(1, s.cursorCol - static_cast<int>(moved.size())));
  DisplayText(std::string(moved.size(), ' '), call.echoFg, call.echoBg, 0, 0, 0, 0, 1, 0, 0, 0);
  DisplayText(moved, call.echoFg, call.echoBg, 0, 0, 0, 0, 0, 0, 0, 0);
  s.lastInput = std::move(moved);
}

// A printable character; true when it completes an autoReturn input.
bool TypeCharacter(InputCall& call, char c) {
  DoorSession& s = doorSession;
  s.lastKeySecond = SecondOfDay(TheClock());
  const bool limited = call.maxLen > 0;
  if (limited && call.autoReturn != 1 && call.Total() >= static_cast<size_t>(call.maxLen)) {
    DisplayText("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
    return false;
  }
  if (call.echo == 1)
    DisplayText(std::string(1, c), call.echoFg, call.echoBg, 0, 0, 0, 0, 0, 0, 0, 0);
  s.lastInput += c;
  // Without echo the position does not move, and nothing may be shown.
  if (call.echo == 1 && s.cursorCol > 79) WordWrap(call);
  return limited && call.autoReturn == 1 && call.Total() >= static_cast<size_t>(call.maxLen);
}

// How long the loop may sleep: until the next 30-second status mark, the time-out, or the
// supervision's next deadline, whichever is first.
int64_t WaitMillis(const InputCall& call, int32_t timeout) {
  Clock& clock = TheClock();
  const int64_t now = clock.LocalMillis();
  // Local millis count from a midnight, and a day is a whole number of 30-second marks.
  int64_t deadline = (now / 30000 + 1) * 30000;
  if (timeout != 0)
    deadline = std::min(deadline, call.startSecondMillis + (int64_t{timeout} + 1) * 1000);
  deadline = std::min(deadline, NextWatchDeadline(doorSession.lastKeySecond));
  return std::max<int64_t>(deadline - now, 1);
}

}  // namespace

void GetInput(int16_t maxLen, int32_t timeout, int16_t echoFg, int16_t echoBg, int16_t autoReturn,
              std::string_view prompt, int16_t promptFg, int16_t promptBg, int16_t promptRow,
              int16_t promptCol, int16_t echo) {
  DoorSession& s = doorSession;
  Clock& clock = TheClock();
  s.lastInput.clear();
  s.lastKeySecond = SecondOfDay(clock);
  const int64_t startMillis = clock.LocalMillis();
  InputCall call;
  call.maxLen = maxLen;
  call.echoFg = echoFg;
  call.echoBg = echoBg;
  call.autoReturn = autoReturn;
  call.echo = echo;
  call.startCol = s.cursorCol;
  call.startSecond = s.lastKeySecond;
  call.startSecondMillis = startMillis - startMillis % 1000;

  DisplayText(prompt, promptFg, promptBg, 0, 0, promptRow, promptCol, 0, 0, 0, 1);

  for (;;) {
    WatchSession(s.lastKeySecond);
    CheckCarrierEvent();

    // Once per 30-second mark; the pass may land exactly on consecutive marks.
    const int32_t second = SecondOfDay(clock);
    if (second % 30 == 0) {
      if (call.refreshedSecond != second) {
        DrawStatusLine();
        call.refreshedSecond = second;
      }
    } else {
      call.refreshedSecond = -1;
    }

    int remote = 0;
    const bool remoteLine = s.localMode == 0 && Services().line != nullptr;
    if (remoteLine) {
      if (Line().CarrierLost() != 0) HandleCarrierLost();
      remote = Line().ReadChar();
      CheckCarrierEvent();
    }
    const bool arrived = remote != 0;
    if (s.fossilMode == 1 && remote == '*') remote = 0;

    Keyboard* keyboard = Services().keyboard;
    const int local = keyboard != nullptr ? keyboard->ReadKey() : 0;
    // The local key wins over the caller's character of the same pass.
    const int c = local > 0 && local < 256 ? local : remote;

    if (c == kKeyBackspace) {
      Backspace(call);
    } else if (c == kKeyEnter) {
      break;
    } else if (c >= 32 && c <= 127) {
      if (TypeCharacter(call, static_cast<char>(c))) break;
    }

    if (local != 0) s.lastKeySecond = SecondOfDay(clock);
    if (local != 0 && Services().sysopKeyboard) {
      if (ApplySysopKey(local)) return;
      if (local == kKeyF5 || local == kKeyF10) {
        // The caller's answer time starts again after the sysop's shell or chat.
        call.startSecond = SecondOfDay(clock);
        const int64_t now = clock.LocalMillis();
        call.startSecondMillis = now - now % 1000;
      }
    }

    if (timeout != 0 && SecondsSince(call.startSecond, SecondOfDay(clock)) > timeout) {
      s.lastInput = "-1";
      return;
    }

    if (!arrived && local == 0 && (!remoteLine || Line().InputWaiting() == 0)) {
      CheckCarrierEvent();
      WaitForInputOrDeadline(WaitMillis(call, timeout));
    }
  }

  if (s.promptPending == 1) {
    s.promptPending = 0;
  } else {
    NewLines(1);
  }
  if (!call.wrapped.empty()) {
    std::string joined;
    for (const std::string& line : call.wrapped) joined += line;
    s.lastInput = joined + s.lastInput;
  }
}
