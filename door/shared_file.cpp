#include "door/shared_file.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "door/hang_up.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/error_codes.h"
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

void CheckGameFolderLocks(const std::optional<MountEntry>& mount, bool allowed) {
  if (!mount || LocksOf(*mount) != LockReach::NotShared) return;
  const std::string cause = "the game folder " + mount->mountPoint + " is on " +
                            WhyLocksAreNotShared(*mount) +
                            ": nodes on other machines sharing it would not see player.dat's locks";
  if (!allowed) {
    throw FileFault(kDeviceUnavailable, kLocationPlayerFile,
                    cause + " (TANGLEMAT_UNSHARED_LOCKS=allow if only this machine plays there)");
  }
  std::fprintf(stderr, "tanglemat: warning: %s; going on, as TANGLEMAT_UNSHARED_LOCKS=allow says\n",
               cause.c_str());
  LogError(kLocationPlayerFile, kDeviceUnavailable);
}

bool UnsharedLocksAllowed() {
  return doorSession.startUp.environment.unsharedLocks == "allow";
}
