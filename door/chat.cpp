#include "door/chat.h"

#include <string>
#include <utility>

#include "door/display.h"
#include "door/input.h"
#include "door/prompts.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "door/sysop_keys.h"

void RunSysopChat() {
  DoorSession& s = doorSession;
  Clock& clock = TheClock();
  // Chat lines end with a line end even when the chat interrupted a continue prompt. The
  // screen is saved before the display is turned on, while it is still where the caller's is.
  InterruptedInput interrupted;
  const int16_t display = s.terminal.localDisplay;
  s.terminal.localDisplay = -1;

  ClearScreen(0);
  Show("Sysop CHAT active at " + HourMinuteText(clock),
       {.fg = 15, .row = s.cursor.row, .col = s.cursor.col, .newline = true});
  const int startMinute = MinuteOfDay(clock);
  s.input.chatActive = 1;
  std::string activity = std::exchange(s.node.activity, "chat");
  s.cursor.row = 3;
  s.cursor.col = 1;

  const std::string escape(1, kEsc);
  for (;;) {
    PlaceLocalCursor();
    if (s.input.lastInput == escape) break;
    ReadInput({.echoFg = 10, .autoReturn = true, .promptFg = 11, .echo = true});
  }

  s.input.lastInput.clear();
  NewLines(2);
  Show("Sysop CHAT ended at " + HourMinuteText(clock),
       {.fg = 15, .row = s.cursor.row, .col = s.cursor.col, .newline = true});
  int minutes = MinuteOfDay(clock) - startMinute;
  if (minutes < 0) minutes += 1440;  // the chat ran past midnight
  s.timing.sysopTimeAdjust = static_cast<int16_t>(s.timing.sysopTimeAdjust - minutes);
  DrawStatusLine();
  s.input.chatActive = 0;
  s.node.activity = std::move(activity);
  s.terminal.localDisplay = display;
  if (display == 0) Console().Clear(0x07);

  interrupted.Resume();
}
