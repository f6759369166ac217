#pragma once
// The sysop's circuit commands, run in the game folder: each the exit code (0 done, 1 a fault
// said on err). Pack and toss hold circuit/lock while they work, so the mailer's hook and the
// nightly event may run them at once.
#include <iosfwd>

// --circuit-pack: the queued bouts numbered, one bundle written into every link's outbound.
int CircuitPackCommand(std::ostream& out, std::ostream& err);
// --circuit-toss: every circuit file of the inbound read, applied once, and removed (a file
// that may not be applied is set aside in circuit/set-aside/ and logged).
int CircuitTossCommand(std::ostream& out, std::ostream& err);
// --circuit: links, last file in and out per link and its age, events waiting for an ack, gaps,
// files set aside.
int CircuitStatusCommand(std::ostream& out, std::ostream& err);
// --circuit-season: on the coordinator only, the season file that ends the season, sent to
// every link; this board archives its circuit standings and starts the next one.
int CircuitSeasonCommand(std::ostream& out, std::ostream& err);
