#include "door/detect_ansi.h"

#include "door/session.h"

// Interim: local sessions only.
void DetectAnsi() {
  if (doorSession.localMode == 1) doorSession.ansiMode = -1;
}
