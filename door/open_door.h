#pragma once
#include <string>

// Start-up: operating-system check, command line, configuration file or local session,
// drop file, status line, the line opened and the carrier watch armed. commandLine is the
// arguments joined by blanks, as DOS handed a program its command tail.
void OpenDoor(const std::string& commandLine);
// The node's socket for its watchers, opened once the caller has his first screen (the door
// calls it after its first flush): nothing a caller waits for is spent on it. A caller on a node
// whose own number another door in this game folder already holds is told it is busy, and the
// door ends.
void OpenNodeMonitor();
// The word LOCAL on the command line, in any letter case.
bool IsCommandLineLocal(const std::string& commandLine);
// The CallerInfo and session values of a command-line local session.
void SetLocalSessionValues();
