#include "door/detect_ansi.h"

#include "door/display.h"
#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"

namespace {
constexpr int kAttempts = 2;
constexpr int kAnswerWaitSeconds = 2;
}  // namespace

void DetectAnsi() {
  if (doorSession.terminal.localMode == 1) {
    doorSession.terminal.ansiMode = -1;
    return;
  }
  SerialLine& line = Line();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    line.PurgeInput();
    // ECMA-48 DSR 6: an ANSI terminal answers with its cursor position, ESC [ row ; col R.
    SendRemote(std::string(1, kEsc) + "[6n");
    PauseSeconds(kAnswerWaitSeconds);
    while (line.InputWaiting() != 0) {
      if (line.ReadChar() == '[') {
        doorSession.terminal.ansiMode = -1;
        line.PurgeInput();
        return;
      }
    }
    CheckCarrierEvent();
  }
}
