// tanglemat: the door's entry point. Sets up the real platform services, then runs the game.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/node_monitor.h"
#include "door/open_door.h"
#include "door/report_error.h"
#include "door/run_door.h"
#include "door/services.h"
#include "door/session.h"
#include "game/bulletins.h"
#include "game/command_line.h"
#include "game/game_main.h"
#include "game/sysop_commands.h"
#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/local_console.h"
#include "platform/number_text.h"
#include "platform/terminal.h"
#include "serial/hangup_signals.h"
#include "serial/port_line.h"
#include "serial/serial_line.h"

namespace {

// The door's own terminal in a session a drop file called local: its keyboard is the caller's
// line, so its going away is the caller hanging up.
class CallersKeyboard final : public Keyboard {
 public:
  explicit CallersKeyboard(Keyboard& keys) : keys_(keys) {}
  int ReadKey() override {
    const int key = keys_.ReadKey();
    if (keys_.HungUp()) SignalCarrierDrop();
    return key;
  }
  int PollFd() const override { return keys_.PollFd(); }
  bool HungUp() const override { return keys_.HungUp(); }

 private:
  Keyboard& keys_;
};

void RefuseConsole(const char* device, const char* why) {
  std::fprintf(stderr, "tanglemat: the sysop's console TANGLEMAT_CONSOLE=%s cannot be used (%s)\n",
               device, why);
  LogError(kLocationSysopConsole, kDeviceUnavailable);
}

constexpr const char* kCallersLine = "it is the caller's line";

// The terminal TANGLEMAT_CONSOLE names, unless it is the caller's line. Standard I/O is that
// line unless the session is LOCAL or the drop file names another; caught here, the caller's
// terminal is never set up as a console at all.
SysopTerminal OpenNamedConsole(const char* device, bool localCommand) {
  if (!localCommand && (IsDeviceOf(device, STDIN_FILENO) || IsDeviceOf(device, STDOUT_FILENO))) {
    RefuseConsole(device, kCallersLine);
    return {};
  }
  SysopTerminal opened = OpenSysopTerminal(device);
  if (!opened.renderer) RefuseConsole(device, opened.failure.c_str());
  return opened;
}

// The console's terminal is the line the port opened (said so when it is).
bool ConsoleOnTheLine(const char* device, PortLine& line) {
  DescriptorLine* current = line.Current();
  if (current == nullptr || !IsDeviceOf(device, current->PollFd())) return false;
  RefuseConsole(device, kCallersLine);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine args = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> code = RunSysopCommand(args, std::cin, std::cout, std::cerr)) {
    return *code;
  }
  const std::string& commandLine = args.doorWords;

  InstallHangupSignals();
  SystemClock clock;
  LocalConsole console;
  // Read when the port opens, after the drop file: DOOR32.SYS may have handed over a socket.
  PortLine line(
      [] {
        return HandedOverLine{callerInfo.commType, callerInfo.commHandle};
      },
      {}, args.lineSetting);
  NullRenderer nullRenderer;
  NoKeyboard noKeyboard;
  std::unique_ptr<Shell> plainShell = MakePlainShell();

  NodeMonitor monitor(clock, console);  // listens once the drop file has named the node

  DoorServices& services = Services();
  services.monitor = &monitor;
  services.clock = &clock;
  services.console = &console;
  services.renderer = &nullRenderer;
  services.keyboard = &noKeyboard;
  services.line = &line;
  services.shell = plainShell.get();

  // The sysop's console is drawn on a terminal only when one is there for it. A caller's session
  // never draws on standard output, which is usually the caller's own line (the board's pty):
  // the own terminal is taken only without a caller (LOCAL, no configuration, or a drop file
  // that names no port). The sysop's keys act only where the keyboard is known to be his: a
  // drop file's "local" is no proof, since boards write it for telnet nodes too.
  SysopTerminal terminal;
  std::unique_ptr<Keyboard> callersKeyboard;
  auto install = [&](SysopTerminal opened, bool sysops) {
    if (!opened.renderer) return;
    terminal = std::move(opened);
    services.renderer = terminal.renderer.get();
    services.keyboard = terminal.keyboard.get();
    services.shell = terminal.shell.get();
    services.sysopKeyboard = sysops;
  };
  const bool ownTerminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
  const char* consoleDevice = std::getenv("TANGLEMAT_CONSOLE");
  const char* ownSetting = std::getenv("TANGLEMAT_OWN_TERMINAL");
  const bool ownIsSysops = ownSetting != nullptr && std::string_view(ownSetting) == "sysop";
  const std::string firstWord = Trim(commandLine).substr(0, Trim(commandLine).find(' '));
  const bool localCommand = IsCommandLineLocal(commandLine);
  if (consoleDevice != nullptr && *consoleDevice != '\0') {
    install(OpenNamedConsole(consoleDevice, localCommand), true);
    // The line a drop file names is known once it is open: on the console's terminal, the
    // console is given up (left set up until the end, so the line keeps the modes it set).
    services.lineOpened = [&] {
      if (!terminal.renderer || !ConsoleOnTheLine(consoleDevice, line)) return;
      services.renderer = &nullRenderer;
      services.keyboard = &noKeyboard;
      services.shell = plainShell.get();
      services.sysopKeyboard = false;
    };
  } else if (ownTerminal && (localCommand || firstWord.empty())) {
    install(OpenSysopTerminal(""), true);
  } else if (ownTerminal) {
    services.attachLocalConsole = [&] {
      install(OpenSysopTerminal(""), ownIsSysops);
      if (!terminal.keyboard) return;
      callersKeyboard = std::make_unique<CallersKeyboard>(*terminal.keyboard);
      services.keyboard = callersKeyboard.get();
    };
  }

  const int code = RunDoor([&commandLine] { GameMain(commandLine); });
  FlushScreens();
  WriteDueBulletins();
  monitor.End();
  return code;
}
