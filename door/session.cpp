/*
 * Defines the two process-wide records; a reset assigns freshly built ones.
 */
#include "door/session.h"

DoorSession doorSession;
CallerInfo callerInfo;

void ResetDoorState() {
  doorSession = DoorSession{};
  callerInfo = CallerInfo{};
}
