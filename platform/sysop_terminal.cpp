#include "platform/terminal.h"

// Interim: no curses renderer yet; the console stays a buffer.
SysopTerminal OpenSysopTerminal(const std::string&) {
  return {};
}
