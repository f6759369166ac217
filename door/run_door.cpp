#include "door/run_door.h"

#include "door/display.h"
#include "door/door_exit.h"
#include "door/exit.h"
#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"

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
  CloseDoor("N");
}

}  // namespace

int RunDoor(const std::function<void()>& body) {
  try {
    try {
      body();
    } catch (const CarrierLostExit&) {
      CarrierLostEnding();
    }
  } catch (const DoorExit& exit) {
    return exit.code;
  }
  return 0;
}
