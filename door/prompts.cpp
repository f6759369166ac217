#include "door/prompts.h"

#include <string>

#include "door/display.h"
#include "door/input.h"
#include "door/session.h"

void ContinuePrompt() {
  DoorSession& s = doorSession;
  if (s.cursorRow == 23) NewLines(1);
  const bool ansi = s.ansiMode == -1;
  const int16_t row = s.cursorRow, col = s.cursorCol;
  if (ansi) {
    CLREOL(23, 1, 0);
    DisplayText(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
  } else {
    if (s.cursorRow < 23) NewLines(1);
    DisplayText(std::string(27, ' ') + " Press (ENTER) to Continue ", 15, 0, 0, 0, 0, 0, 0, 0, 0,
                0);
  }
  s.promptPending = 1;
  GetInput(80, 0, 0, 0, 0, "", 11, 0, 0, 0, 0);
  if (ansi) {
    CLREOL(23, 1, 0);
    s.cursorRow = row;
    s.cursorCol = col;
  }
}

void ContinueOrExitPrompt() {
  DoorSession& s = doorSession;
  if (s.cursorRow == 23) {
    NewLines(1);
  } else {
    CLREOL(23, 1, 0);
  }
  const bool ansi = s.ansiMode == -1;
  const int16_t row = s.cursorRow, col = s.cursorCol;
  if (ansi) {
    DisplayText(" Press (%}ENTER}) to Continue or (%}E}) to Exit ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
  } else {
    if (s.cursorRow < 23) NewLines(1);
    DisplayText(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", 15, 0, 0, 0, 0,
                0, 1, 0, 0, 0);
  }
  s.promptPending = 1;
  GetInput(1, 0, 10, 0, 1, "", 11, 0, 0, 0, 0);
  if (ansi) {
    CLREOL(23, 1, 0);
    s.cursorRow = row;
    s.cursorCol = col;
  }
}
