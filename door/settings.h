#pragma once
// The door's settings from its environment, read once at start (ReadEnvironmentSettings) and kept
// in the session's start-up part; nothing else in the door reads the environment for them. Empty
// text is a setting not given: every one of them means the same set empty as unset.
#include <map>
#include <string>

struct Settings {
  std::string console;        // TANGLEMAT_CONSOLE: a terminal for the sysop's console
  std::string ownTerminal;    // TANGLEMAT_OWN_TERMINAL: "sysop" in a session called local
  std::string charset;        // TANGLEMAT_CHARSET: cp437, utf8 or auto
  std::string nodesFolder;    // TANGLEMAT_NODES: the folder of the nodes' sockets
  std::string dataFolder;     // TANGLEMAT_DATA: the folder of the installed display files
  std::string unsharedLocks;  // TANGLEMAT_UNSHARED_LOCKS: "allow" uses a game folder anyway
  std::string asRoot;         // TANGLEMAT_AS_ROOT: "yes" runs as root in another user's folder
  // TANGLEMAT_COM<n> by its whole name: the line port n means. Kept as given, an empty value too
  // (the line's rules tell an empty setting from none).
  std::map<std::string, std::string> comLines;
  // The PCBoard family's: PCBDRIVE, PCBDIR, PCBNODE, WCNODEID, PCBDAT, IRQ; absent ones are
  // read as empty.
  std::map<std::string, std::string> pcboard;

  // TANGLEMAT_COM<n>'s value (name is the whole name); null when it is not set.
  const char* ComLine(const std::string& name) const;
  // A PCBoard variable's value; empty when it is not set.
  std::string Pcboard(const std::string& name) const;
};

// The settings in an environment as the process's `environ` holds it (NAME=value entries, a
// null pointer at the end).
Settings ReadEnvironmentSettings(const char* const* environment);
