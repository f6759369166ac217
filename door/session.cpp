#include "door/session.h"

DoorSession doorSession;
CallerInfo callerInfo;
DropFileKind dropFileKind = DropFileKind::None;

void ResetDoorState() {
  doorSession = DoorSession{};
  callerInfo = CallerInfo{};
  dropFileKind = DropFileKind::None;
}
