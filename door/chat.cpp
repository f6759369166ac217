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
  const int16_t display = s.localDisplay;
  s.localDisplay = -1;
  // Chat lines end with a line end even when the chat interrupted a continue prompt.
  InterruptedInput interrupted;

  ClearScreen(0);
  Show("Sysop CHAT active at " + HourMinuteText(clock),
       {.fg = 15, .row = s.cursorRow, .col = s.cursorCol, .newline = true});
  const int startMinute = MinuteOfDay(clock);
  s.chatActive = 1;
  s.cursorRow = 3;
  s.cursorCol = 1;

  const std::string escape(1, kEsc);
  for (;;) {
    PlaceLocalCursor();
    if (s.lastInput == escape) break;
    ReadInput({.echoFg = 10, .autoReturn = true, .promptFg = 11, .echo = true});
  }

  s.lastInput.clear();
  NewLines(2);
  Show("Sysop CHAT ended at " + HourMinuteText(clock),
       {.fg = 15, .row = s.cursorRow, .col = s.cursorCol, .newline = true});
  int minutes = MinuteOfDay(clock) - startMinute;
  if (minutes < 0) minutes += 1440;  // the chat ran past midnight
  s.sysopTimeAdjust = static_cast<int16_t>(s.sysopTimeAdjust - minutes);
  DrawStatusLine();
  s.chatActive = 0;
  s.localDisplay = display;
  if (display == 0) Console().Clear(0x07);

  interrupted.Resume();
}
