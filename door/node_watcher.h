#pragma once
// `tanglemat --watch N`: a node's console on the sysop's own terminal, drawn by the same
// renderer as the local console from the screens the door sends, with the sysop's keys sent
// back to it. The keys act as the local keyboard's; Ctrl-] detaches and the caller plays on.
#include <string>

#include "platform/clock.h"
#include "platform/terminal.h"

// Ctrl-], as telnet's escape key.
inline constexpr int kDetachKey = 0x1D;

struct WatchOutcome {
  int exitCode = 0;
  std::string message;  // said on the terminal once the watcher has given it back
};

// Watches the door at the other end of fd (a connected node socket, nothing sent on it yet)
// until the sysop detaches, the door ends or the connection closes. The door's request for
// the shell runs it on this terminal only when the sysop pressed F5 here for it. fd stays
// open.
WatchOutcome RunWatcher(int fd, const std::string& label, ConsoleRenderer& renderer,
                        Keyboard& keyboard, Shell& shell, Clock& clock);
// The whole command: checks the folder is private, connects to the node's socket in folder
// and checks who serves it (this user or root), opens this terminal, watches, and gives the
// terminal back.
WatchOutcome WatchNode(const std::string& folder, const std::string& label);
