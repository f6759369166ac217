#pragma once
// How the circuit's files leave and what happens to those that may not be applied. The mailer
// sends every name in a link's outbound that does not start with a dot, so a file is written
// under a dot name and renamed when whole. A filebox gets the file itself; a BSO link gets an
// attach line ("^path": sent, then deleted) in its .flo for a copy kept in
// circuit/out/<link>/, unless the mailer is busy with that node (its .bsy or .csy is there):
// then the attach waits in the state for the next pack or toss.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "game/circuit_config.h"
#include "game/circuit_state.h"
#include "platform/record_file.h"

inline constexpr const char* kCircuitLockName = "circuit/lock";
inline constexpr const char* kCircuitLogName = "circuit/circuit.log";
inline constexpr const char* kSetAsideFolder = "circuit/set-aside";

// circuit/lock held for the whole run: Write for pack, toss and season, Read for the status;
// waited for up to 30 s, then FileFault kDeviceTimeout at kLocationCircuit.
LockedRecordFile LockCircuit(LockedRecordFile::Mode mode);

// "21-1-101-0": an address as a file or folder name.
std::string AddressFileName(const FtnAddress& address);
// The .flo a BSO link's attaches go in, and its busy flags beside it.
std::string FloPath(const CircuitLink& link);

// The file at source (whole, in circuit/) sent to link under name. Faults throw FileFault.
void SendToLink(const CircuitLink& link, const std::string& source, const std::string& name,
                CircuitState& state);
// Attaches that waited for a busy .flo, made now where it is free.
void RetryAttaches(const CircuitConfig& config, CircuitState& state);

// A file of the inbound that may not be applied, moved into circuit/set-aside/ (never
// deleted), one line in circuit/circuit.log and one on err. now on the board's clock.
void SetAside(const std::string& path, const std::string& reason, int64_t nowMillis,
              CircuitState& state, std::ostream& err);
// One line of circuit/circuit.log: the time, the file's name, what happened.
void LogCircuit(const std::string& name, const std::string& what, int64_t nowMillis);
