#include "door/shared_file.h"

#include "door/hang_up.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/files.h"
#include "serial/serial_line.h"

namespace {

LockWait SessionLockWait() {
  static SystemClock fallback;  // only before main has installed the services
  DoorServices& s = Services();
  LockWait wait;
  wait.clock = s.clock != nullptr ? s.clock : &fallback;
  // Only a caller's line can hang up; without one its descriptor means nothing.
  if (s.line != nullptr && doorSession.terminal.localMode == 0 && CarrierSignalArmed()) {
    wait.hangUpFd = s.line->HangUpFd();
  }
  wait.hungUp = [] { return LineHungUp(); };
  // The node's watchers are answered while another node holds the lock.
  wait.serviceFd = WatchersFd();
  wait.service = [] { ServeWatchers(); };
  return wait;
}

}  // namespace

LockedRecordFile OpenSharedRecordFile(const std::string& name, LockedRecordFile::Mode mode,
                                      size_t recordSize, int16_t location) {
  // The lock may be waited for: the caller has his screen first.
  if (Services().line != nullptr) Services().line->Flush();
  try {
    return LockedRecordFile(ResolvePath(name), mode, recordSize, name, location, SessionLockWait());
  } catch (const LockWaitAbandoned&) {
    RaiseCarrierLost();
  }
}
