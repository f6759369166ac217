#include "door/door_main.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "door/console_choice.h"
#include "door/door_exit.h"
#include "door/node_commands.h"
#include "door/node_monitor.h"
#include "door/open_door.h"
#include "door/report_error.h"
#include "door/run_door.h"
#include "door/services.h"
#include "door/session.h"
#include "door/settings.h"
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

void RefuseConsole(const std::string& device, const char* why) {
  std::fprintf(stderr, "tanglemat: the sysop's console TANGLEMAT_CONSOLE=%s cannot be used (%s)\n",
               device.c_str(), why);
  LogError(kLocationSysopConsole, kDeviceUnavailable);
}

constexpr const char* kCallersLine = "it is the caller's line";

// The real services of a session, and the sysop's console on the terminal ChooseConsole names.
class RealServices {
 public:
  explicit RealServices(const std::string& lineSetting)
      // Read when the port opens, after the drop file: DOOR32.SYS may have handed over a socket.
      : line_(
            [] {
              return HandedOverLine{callerInfo.commType, callerInfo.commHandle};
            },
            [](const char* name) { return doorSession.startUp.environment.ComLine(name); },
            lineSetting),
        plainShell_(MakePlainShell()),
        monitor_(clock_, console_) {  // listens once the drop file has named the node
    InstallServices({clock_, console_, nullRenderer_, noKeyboard_, line_, plainShell_.get()})
        .monitor = &monitor_;
  }
  RealServices(const RealServices&) = delete;
  RealServices& operator=(const RealServices&) = delete;
  ~RealServices() { Services() = DoorServices{}; }

  // After the session: both screens brought up to date, the watchers told it has ended.
  void Finish() {
    FlushScreens();
    monitor_.End();
  }

  void InstallConsole(const ConsoleChoice& choice) {
    DoorServices& services = Services();
    switch (choice.kind) {
      case ConsoleChoice::Kind::None:
        return;
      case ConsoleChoice::Kind::Refused:
        RefuseConsole(choice.device, kCallersLine);
        return;
      case ConsoleChoice::Kind::Own:
        Install(OpenSysopTerminal(""), true);
        return;
      case ConsoleChoice::Kind::OwnIfLocal:
        services.attachLocalConsole = [this, sysops = choice.sysops] {
          Install(OpenSysopTerminal(""), sysops);
          if (!terminal_.keyboard) return;
          callersKeyboard_ = std::make_unique<CallersKeyboard>(*terminal_.keyboard);
          Services().keyboard = callersKeyboard_.get();
        };
        return;
      case ConsoleChoice::Kind::Named:
        break;
    }
    SysopTerminal opened = OpenSysopTerminal(choice.device);
    if (!opened.renderer) RefuseConsole(choice.device, opened.failure.c_str());
    Install(std::move(opened), true);
    // The line a drop file names is known once it is open: on the console's terminal, the
    // console is given up (left set up until the end, so the line keeps the modes it set).
    services.lineOpened = [this, device = choice.device] {
      DescriptorLine* current = line_.Current();
      if (!terminal_.renderer || current == nullptr || !IsDeviceOf(device, current->PollFd())) {
        return;
      }
      RefuseConsole(device, kCallersLine);
      DoorServices& s = Services();
      s.renderer = &nullRenderer_;
      s.keyboard = &noKeyboard_;
      s.shell = plainShell_.get();
      s.sysopKeyboard = false;
    };
  }

 private:
  void Install(SysopTerminal opened, bool sysops) {
    if (!opened.renderer) return;
    terminal_ = std::move(opened);
    DoorServices& services = Services();
    services.renderer = terminal_.renderer.get();
    services.keyboard = terminal_.keyboard.get();
    services.shell = terminal_.shell.get();
    services.sysopKeyboard = sysops;
  }

  SystemClock clock_;
  LocalConsole console_;
  PortLine line_;
  NullRenderer nullRenderer_;
  NoKeyboard noKeyboard_;
  std::unique_ptr<Shell> plainShell_;
  NodeMonitor monitor_;
  SysopTerminal terminal_;
  std::unique_ptr<Keyboard> callersKeyboard_;
};

// The terminals as this process finds them.
TerminalFacts FindTerminals(const Settings& settings, const std::string& commandLine) {
  TerminalFacts facts;
  facts.ownTerminal = isatty(STDOUT_FILENO) != 0 && isatty(STDIN_FILENO) != 0;
  facts.localCommand = IsCommandLineLocal(commandLine);
  facts.noConfiguration = Trim(commandLine).empty();
  // Only asked when it matters: the terminal is not opened to tell.
  facts.consoleIsStandardIo =
      !settings.console.empty() && !facts.localCommand &&
      (IsDeviceOf(settings.console, STDIN_FILENO) || IsDeviceOf(settings.console, STDOUT_FILENO));
  return facts;
}

int RunSession(const CommandLine& args, const DoorGame& game) {
  InstallHangupSignals();
  RealServices services(args.lineSetting);
  const std::string& commandLine = args.doorWords;
  services.InstallConsole(
      ChooseConsole(doorSession.startUp.environment,
                    FindTerminals(doorSession.startUp.environment, commandLine)));
  const int code = RunDoor([&] { game.session(commandLine); });
  services.Finish();
  if (game.afterSession) game.afterSession();
  return code;
}

// What runs before or beside RunDoor (a command, the services' set-up) has the same last
// resort: the fault logged and said, and the error's exit code.
int LastResort(const char* cause) {
  SystemClock clock;  // LINTEL.ERR's time stamp, when no session installed a clock
  if (Services().clock == nullptr) Services().clock = &clock;
  std::fprintf(stderr, "tanglemat: unforeseen fault: %s\n", cause);
  LogError(kLocationGame, kIllegalFunctionCall);
  if (Services().clock == &clock) Services().clock = nullptr;
  return kErrorExitCode;
}

int Run(int argc, char** argv, const DoorGame& game) {
  const CommandLine args =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), game.commandRows);
  if (args.mode == RunMode::Version) {
    std::cout << game.title << ' ' << game.version << '\n';
    return 0;
  }
  if (const std::optional<int> code =
          RunKitCommand(args, std::cout, std::cerr, game.gameFile, game.commandRows)) {
    return *code;
  }
  if (game.commands) {
    if (const std::optional<int> code = game.commands(args, std::cin, std::cout, std::cerr)) {
      return *code;
    }
  }
  return RunSession(args, game);
}

}  // namespace

int DoorMain(int argc, char** argv, const DoorGame& game) {
  doorSession.startUp.environment = ReadEnvironmentSettings(environ);
  try {
    return Run(argc, argv, game);
  } catch (const DoorExit& exit) {
    return exit.code;
  } catch (const std::exception& e) {
    return LastResort(e.what());
  } catch (...) {
    return LastResort("an exception of an unknown kind");
  }
}
