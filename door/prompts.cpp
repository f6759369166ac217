/*
 * Draws the pause prompts and waits at them. With ANSI on, the prompt borrows row 23, which is
 * blanked afterwards and the saved cursor put back; without ANSI it is printed in the flow of the
 * text and stays there.
 */
#include "door/prompts.h"

#include <string>

#include "door/display.h"
#include "door/input.h"
#include "door/session.h"

void ContinuePrompt() {
  ContinuePromptWith([] {
    // Set inside the wait, so a caller passing its own wait to ContinuePromptWith leaves
    // promptPending alone.
    doorSession.input.promptPending = 1;
    ReadInput({.maxLen = 80, .promptFg = 11});
  });
}

void ContinuePromptWith(const std::function<void()>& wait) {
  DoorSession& s = doorSession;
  if (s.cursor.row == 23) NewLines(1);
  const bool ansi = s.terminal.ansiMode == -1;
  // Taken after the possible NewLines, so the position restored is the one that follows it.
  const int16_t row = s.cursor.row, col = s.cursor.col;
  if (ansi) {
    CLREOL(23, 1, 0);
    Show(" Press (%}ENTER}) to Continue ",
         {.fg = 12, .row = 23, .col = 1, .center = true, .codes = true});
  } else {
    if (s.cursor.row < 23) NewLines(1);
    Show(std::string(27, ' ') + " Press (ENTER) to Continue ", {.fg = 15});
  }
  wait();
  if (ansi) {
    CLREOL(23, 1, 0);
    s.cursor.row = row;
    s.cursor.col = col;
  }
}

void ContinueOrExitPrompt() {
  DoorSession& s = doorSession;
  if (s.cursor.row == 23) {
    NewLines(1);
  } else {
    CLREOL(23, 1, 0);
  }
  const bool ansi = s.terminal.ansiMode == -1;
  const int16_t row = s.cursor.row, col = s.cursor.col;
  if (ansi) {
    Show(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
         {.fg = 12, .row = 23, .col = 1, .center = true, .codes = true});
  } else {
    if (s.cursor.row < 23) NewLines(1);
    // Centred by hand for 80 columns: 20 blanks before 40 characters of text.
    Show(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit",
         {.fg = 15, .newline = true});
  }
  s.input.promptPending = 1;
  ReadInput({.maxLen = 1, .echoFg = 10, .autoReturn = true, .promptFg = 11});
  if (ansi) {
    CLREOL(23, 1, 0);
    s.cursor.row = row;
    s.cursor.col = col;
  }
}
