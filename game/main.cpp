// tanglemat: the door's entry point. Sets up the real platform services, then runs the game.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "door/exit.h"
#include "door/open_door.h"
#include "door/services.h"
#include "door/session.h"
#include "game/game_main.h"
#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/terminal.h"
#include "serial/hangup_signals.h"
#include "serial/port_line.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }

  InstallHangupSignals();
  SystemClock clock;
  LocalConsole console;
  // Read when the port opens, after the drop file: DOOR32.SYS may have handed over a socket.
  PortLine line([] { return HandedOverLine{callerInfo.commType, callerInfo.commHandle}; });
  NullRenderer nullRenderer;
  NoKeyboard noKeyboard;
  std::unique_ptr<Shell> plainShell = MakePlainShell();

  DoorServices& services = Services();
  services.clock = &clock;
  services.console = &console;
  services.renderer = &nullRenderer;
  services.keyboard = &noKeyboard;
  services.line = &line;
  services.shell = plainShell.get();

  // The sysop's console is drawn on a terminal only when one is there for it. A caller's session
  // never draws on standard output, which is usually the caller's own line (the board's pty):
  // the own terminal is taken only without a caller (LOCAL, no configuration, or a drop file
  // that names no port).
  SysopTerminal terminal;
  auto install = [&](SysopTerminal opened) {
    if (!opened.renderer) return;
    terminal = std::move(opened);
    services.renderer = terminal.renderer.get();
    services.keyboard = terminal.keyboard.get();
    services.shell = terminal.shell.get();
  };
  const bool ownTerminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  const char* consoleDevice = std::getenv("TANGLEMAT_CONSOLE");
  const std::string firstWord = Trim(commandLine).substr(0, Trim(commandLine).find(' '));
  if (consoleDevice != nullptr && *consoleDevice != '\0') {
    install(OpenSysopTerminal(consoleDevice));
  } else if (ownTerminal && (IsCommandLineLocal(commandLine) || firstWord.empty())) {
    install(OpenSysopTerminal(""));
  } else if (ownTerminal) {
    services.attachLocalConsole = [&] { install(OpenSysopTerminal("")); };
  }

  int code = 0;
  try {
    GameMain(commandLine);
  } catch (const DoorExit& exit) {
    code = exit.code;
  }
  FlushScreens();
  return code;
}
