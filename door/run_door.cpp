#include "door/run_door.h"

#include <cstdio>
#include <exception>
#include <new>

#include "door/display.h"
#include "door/door_exit.h"
#include "door/exit.h"
#include "door/hang_up.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "door/session_log.h"
#include "platform/error_codes.h"
#include "platform/files.h"

namespace {

// The carrier watch was disarmed where the hang-up was raised, so the screen clear meeting the
// dead line here, and the waits of the close, run to their end.
[[noreturn]] void CarrierLostEnding() {
  if (doorSession.terminal.localDisplay == -1) {
    ClearScreen(0);
    LocalConsole& console = Console();
    console.SetCursor(10, 20);
    console.SetAttr(0x0C);
    console.Write("Carrier lost ...");
    console.SetAttr(0x0B);
    console.Write(" Loading " + doorSession.board.bbsName + kLineEnd);
  }
  CloseDoor("N", EndReason::HangUp);
}

// The session's line in the log, once, for a caller's session: not the sysop's LOCAL game, nor
// a run that named neither a configuration nor a drop file. A line that cannot be written costs the
// line, not the end.
void LogTheSession() {
  DoorSession& s = doorSession;
  if (s.sessionLog.written || s.startUp.commandLineLocal) return;
  if (s.startUp.configPath.empty() && s.startUp.dropFileOption.empty()) return;
  s.sessionLog.written = true;
  try {
    WriteSessionLog(s.sessionLog.end.value_or(EndReason::Error), TheClock());
  } catch (const FileFault& fault) {
    std::fprintf(stderr, "tanglemat: session log: %s\n", fault.what());
    LogError(fault.location, fault.errorNumber);
  }
}

// The last resort around the game's own handler: whatever else ends step takes the kit's error
// path (LINTEL.ERR, the cause on standard error, the drop file left as that path leaves it).
void Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const DoorExit&) {
    throw;
  } catch (const CarrierLostExit&) {
    throw;
  } catch (const std::bad_alloc&) {
    ReportError(kLocationGame, kOutOfMemory, "out of memory");
  } catch (const std::exception& e) {
    ReportError(kLocationGame, kIllegalFunctionCall, std::string("unforeseen fault: ") + e.what());
  } catch (...) {
    ReportError(kLocationGame, kIllegalFunctionCall, "unforeseen fault of an unknown kind");
  }
}

}  // namespace

int RunDoor(const std::function<void()>& body) {
  try {
    Guarded([&body] {
      try {
        body();
      } catch (const CarrierLostExit&) {
        CarrierLostEnding();
      }
    });
  } catch (const DoorExit& exit) {
    LogTheSession();
    return exit.code;
  }
  return 0;
}
