// console_demo [key-log]: draws coloured text and the game's box through the kit on the real
// sysop terminal (the device in TANGLEMAT_CONSOLE, else its own standard input and output),
// then reads keys from it. Without a log it ends after the first key; with one it writes each
// key code there (four hex digits a line), runs the shell on F5, and ends after Enter. Exit
// code 0, or 1 when the terminal cannot be opened or no key comes within 30 seconds.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/boxit.h"
#include "door/display.h"
#include "door/services.h"
#include "door/session.h"
#include "door/settings.h"
#include "platform/clock.h"
#include "platform/key_codes.h"
#include "platform/local_console.h"
#include "platform/terminal.h"

namespace {

constexpr int64_t kGiveUpMillis = 30000;

std::string Hex(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", code);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* logPath = argc > 1 ? argv[1] : nullptr;
  SystemClock clock;
  LocalConsole console;
  SysopTerminal terminal = OpenSysopTerminal(ReadEnvironmentSettings(environ).console);
  if (!terminal.renderer) {
    std::fprintf(stderr, "console_demo: no terminal\n");
    return 1;
  }
  DoorServices& services = Services();
  services.clock = &clock;
  services.console = &console;
  services.renderer = terminal.renderer.get();
  services.keyboard = terminal.keyboard.get();
  services.shell = terminal.shell.get();

  doorSession.terminal.localMode = 1;
  doorSession.terminal.localDisplay = -1;
  doorSession.terminal.ansiMode = -1;
  doorSession.terminal.colourMode = -1;

  Show("Tanglemat ~console~ check", {.fg = 14, .row = 3, .col = 5, .codes = true});
  Show("%^blinking^ and *{brown{", {.fg = 7, .bg = 1, .row = 5, .col = 5, .codes = true});
  BOXIT(10, 10, 20, 70, 1, 9, 0, 8, 0, 32, 0, "", 0, 0);
  Show("Press a key", {.fg = 15, .row = 15, .col = 35});
  console.PutText(24, 1, "status \xB3 line", 0x70);

  FILE* log = logPath != nullptr ? std::fopen(logPath, "w") : nullptr;
  const int64_t giveUp = clock.LocalMillis() + kGiveUpMillis;
  for (;;) {
    const int key = services.keyboard->ReadKey();
    if (key != 0) {
      Show("Key " + Hex(key) + "   ", {.fg = 11, .row = 17, .col = 35});
      FlushScreens();
      if (log != nullptr) {
        std::fprintf(log, "%s\n", Hex(key).c_str());
        std::fflush(log);
      }
      if (log == nullptr || key == kKeyEnter) break;
      if (key == kKeyF5) services.shell->Run();
      continue;
    }
    const int64_t left = giveUp - clock.LocalMillis();
    if (left <= 0) {
      if (log != nullptr) std::fclose(log);
      return 1;
    }
    WaitForInputOrDeadline(left);
  }
  if (log != nullptr) std::fclose(log);
  return 0;
}
