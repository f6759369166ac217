#include "door/console_choice.h"

ConsoleChoice ChooseConsole(const Settings& settings, const TerminalFacts& terminals) {
  using Kind = ConsoleChoice::Kind;
  if (!settings.console.empty()) {
    // Standard I/O is the caller's line unless the session is LOCAL (or a drop file names
    // another line, which is known only once it is open).
    const bool callers = !terminals.localCommand && terminals.consoleIsStandardIo;
    return {callers ? Kind::Refused : Kind::Named, settings.console, !callers};
  }
  if (!terminals.ownTerminal) return {};
  if (terminals.localCommand || terminals.noConfiguration) return {Kind::Own, "", true};
  return {Kind::OwnIfLocal, "", settings.ownTerminal == "sysop"};
}
