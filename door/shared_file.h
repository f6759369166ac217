#pragma once
// The board's shared record files (player.dat) opened the kit's way: a busy lock is waited for on
// the door's clock, watching the caller's line, and a caller who hangs up meanwhile is raised
// (CarrierLostExit): boards kill a door that lingers after the caller has gone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/record_file.h"

// name is the file's name as the door spells it (resolved the DOS way) and in fault messages;
// faults throw FileFault with location.
LockedRecordFile OpenSharedRecordFile(const std::string& name, LockedRecordFile::Mode mode,
                                      size_t recordSize, int16_t location);
