#include "door/sysop_keys.h"

#include <string>
#include <utility>

#include "door/chat.h"
#include "door/display.h"
#include "door/exit.h"
#include "door/node_monitor.h"
#include "door/prompts.h"
#include "door/screen_save.h"
#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "dropfiles/formats.h"
#include "platform/key_codes.h"

namespace {

int16_t Toggled(int16_t flag) {
  return flag == -1 ? 0 : -1;
}

// Alt-X and Alt-N: the PCBoard sysop flag letter on or off.
void ToggleSysopFlag(const char* letter) {
  if (InPcboardFamily(doorSession.dropFile.kind)) {
    callerInfo.sysopFlag = callerInfo.sysopFlag == letter ? " " : letter;
  }
  if (doorSession.terminal.localDisplay == -1) DrawStatusLine();
}

void ShowToggleState(int16_t& flag) {
  flag = Toggled(flag);
  doorSession.terminal.statusHelp = 0;
  ToggleStatusLine();
}

}  // namespace

bool ApplySysopKey(int keyCode, int watcher) {
  DoorSession& s = doorSession;
  switch (keyCode) {
    case kKeyUp:
      s.timing.sysopTimeAdjust = static_cast<int16_t>(s.timing.sysopTimeAdjust - 5);
      DrawStatusLine();
      break;
    case kKeyDown:
      s.timing.sysopTimeAdjust = static_cast<int16_t>(s.timing.sysopTimeAdjust + 5);
      DrawStatusLine();
      break;
    case kKeyLeft:
      --callerInfo.securityLevel;
      DrawStatusLine();
      break;
    case kKeyRight:
      ++callerInfo.securityLevel;
      DrawStatusLine();
      break;
    case kKeyHome:
      ToggleStatusLine();
      break;
    case kKeyF3:
      ShowToggleState(callerInfo.printerOn);
      break;
    case kKeyF4:
      ShowToggleState(callerInfo.pageBell);
      break;
    case kKeyF5:
      RunSysopShell(watcher);
      break;
    case kKeyF7:
      ShowToggleState(callerInfo.callerAlarm);
      break;
    case kKeyF8:
      CloseDoor("Y", EndReason::PutOut);
    case kKeyF9:
      ToggleLocalDisplay();
      break;
    case kKeyF10:
      if (s.input.chatActive == 0) RunSysopChat();
      break;
    case kKeyAltX:
      ToggleSysopFlag("X");
      break;
    case kKeyAltN:
      ToggleSysopFlag("N");
      break;
    case kKeyEscape:
      if (s.input.chatActive != 0) {
        s.input.lastInput = std::string(1, kEsc);
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

InterruptedInput::InterruptedInput()
    : row(doorSession.cursor.row),
      col(doorSession.cursor.col),
      line(doorSession.input.lastInput),
      pending(std::exchange(doorSession.input.promptPending, 0)) {
  SCRSAVE(screen, 0, 1);
}

void InterruptedInput::Resume() {
  DoorSession& s = doorSession;
  ContinuePrompt();
  RestoreScreen(screen);
  s.cursor.row = row;
  s.cursor.col = col;
  s.input.lastInput = line;
  s.input.promptPending = pending;
  Show("", {.fg = 15, .row = row, .col = col});
}

void RunSysopShell(int watcher) {
  DoorSession& s = doorSession;
  DoorServices& services = Services();
  InterruptedInput interrupted;

  NewLines(1);
  // At the last row the caller's terminal, taller than the door's 23 rows, has not scrolled
  // where the console has: the prompt may still stand on the row the message goes to.
  CLREOL(s.cursor.row, 1, 0);
  Show("Sysop has exited to DOS ...", {.fg = 12, .newline = true});
  NewLines(1);
  Console().Clear(0x07);
  FlushScreens();
  if (watcher != 0 && services.monitor != nullptr) {
    // The shell runs on the watcher's terminal; the door waits for it to say the shell has
    // ended, or to go away.
    NodeMonitor& monitor = *services.monitor;
    monitor.AskForShell(watcher);
    WaitForWatchers([&monitor, watcher] { return monitor.ShellOver(watcher); });
  } else if (services.shell != nullptr) {
    if (services.renderer != nullptr) services.renderer->Suspend();
    services.shell->Run();
    if (services.renderer != nullptr) services.renderer->Resume(Console());
  }
  Console().Clear(0x07);
  s.timing.lastKeySecond = SecondOfDay(TheClock());
  ClearScreen(0);
  NewLines(2);
  Show("I'm back. Thanks for waiting!", {.fg = 11, .newline = true, .center = true});
  interrupted.Resume();
}

void ToggleLocalDisplay() {
  DoorSession& s = doorSession;
  LocalConsole& console = Console();
  if (s.terminal.localDisplay != 0) {
    s.terminal.localDisplay = 0;
    ScreenRecord();  // the caller's screen, kept before the console is cleared
    console.Clear(0x07);
    console.ShowCursor(false);
  } else {
    s.terminal.localDisplay = -1;
    s.screen.current = false;  // the console mirrors again; a later copy starts from it
    // The sysop's terminal is drawn again whole: what it showed meanwhile is not known.
    console.RequestRedraw();
    console.ClearRows(24, 25, 0x70);
    console.SetScrollRegion(1, 23);
    console.SetCursor(1, 1);
    console.ShowCursor(true);
    DrawStatusLine();
  }
}
