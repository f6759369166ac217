#pragma once
// The board's shared record files (player.dat) opened the kit's way: a busy lock is waited for on
// the door's clock, watching the caller's line, and a caller who hangs up meanwhile is raised
// (CarrierLostExit): boards kill a door that lingers after the caller has gone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/record_file.h"

// name is the file's name as the door spells it (resolved the DOS way) and in fault messages;
// faults throw FileFault with location.
LockedRecordFile OpenSharedRecordFile(const std::string& name, LockedRecordFile::Mode mode,
                                      size_t recordSize, int16_t location);

// The game folder's file system, looked at once at start (mount, as FolderMount found it): on a
// share whose locks stay on this machine (LocksOf), the nodes of the other machines sharing it
// would go past player.dat's locks. Then a FileFault kDeviceUnavailable at kLocationPlayerFile
// names the share, unless allowed (the sysop's TANGLEMAT_UNSHARED_LOCKS=allow: only this
// machine plays there); allowed, the same is a warning on standard error and in LINTEL.ERR.
void CheckGameFolderLocks(const std::optional<MountEntry>& mount, bool allowed);
// TANGLEMAT_UNSHARED_LOCKS is "allow".
bool UnsharedLocksAllowed();
