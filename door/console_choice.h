#pragma once
// Where the sysop's console is drawn, as a function of the settings and the terminals. The
// console is drawn on a terminal only when one is there for it. A caller's session never draws
// on standard output, which is usually the caller's own line (the board's pty): the own terminal
// is taken only without a caller (LOCAL, no configuration, or a drop file that names no port).
// The sysop's keys act only where the keyboard is known to be his: a drop file's "local" is no
// proof, since boards write it for telnet nodes too.
#include <string>

#include "door/settings.h"

// The terminals as the start-up finds them.
struct TerminalFacts {
  bool ownTerminal = false;          // standard input and output are both terminals
  bool consoleIsStandardIo = false;  // TANGLEMAT_CONSOLE names the terminal at stdin or stdout
  bool localCommand = false;         // LOCAL on the command line
  bool noConfiguration = false;      // the command line names nothing (its first word is empty)
};

struct ConsoleChoice {
  enum class Kind {
    None,        // no console drawn: the null renderer, no keyboard
    Refused,     // TANGLEMAT_CONSOLE names the caller's line: said so, and none drawn
    Named,       // the terminal TANGLEMAT_CONSOLE names (given up if the line opens on it)
    Own,         // the door's own terminal, at once
    OwnIfLocal,  // the own terminal once the drop file shows no caller on a line
  };
  Kind kind = Kind::None;
  std::string device;   // Named, Refused: the terminal's name
  bool sysops = false;  // its keyboard is the sysop's
  bool operator==(const ConsoleChoice&) const = default;
};

ConsoleChoice ChooseConsole(const Settings& settings, const TerminalFacts& terminals);
