#include "door/session.h"

DoorSession doorSession;
CallerInfo callerInfo;
int16_t dropFileKind = 0;

void ResetDoorState() {
  doorSession = DoorSession{};
  callerInfo = CallerInfo{};
  dropFileKind = 0;
}
