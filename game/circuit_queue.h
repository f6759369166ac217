#pragma once
// A bout a caller fought against another board's wrestler, queued by the door for the next
// pack: one file in circuit/queue/ per bout, written under a dot name and renamed whole, named
// so that the names sort in the order queued.
#include <optional>
#include <string>
#include <vector>

#include "game/bout_log.h"
#include "game/circuit_file.h"

// Faults throw FileFault at kLocationCircuit; the door logs them and goes on.
void QueueCircuitBout(const std::string& home, const BoutRecord& bout);
// The queued files' names (not paths) in the order queued.
std::vector<std::string> QueuedBoutNames();
// A queued file's event (sequence 0: the pack numbers it); nullopt for one that is not whole.
std::optional<CircuitEvent> ReadQueuedBout(const std::string& name);
void RemoveQueuedBout(const std::string& name);
