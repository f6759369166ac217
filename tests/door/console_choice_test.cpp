#include "door/console_choice.h"

#include <gtest/gtest.h>

namespace {

using Kind = ConsoleChoice::Kind;

struct Case {
  const char* console;
  const char* ownSetting;
  TerminalFacts terminals;
  ConsoleChoice expected;
};

TEST(ConsoleChoiceTest, TheSettingsAndTheTerminalsDecide) {
  const Case cases[] = {
      // No terminal at all (a board's pipe): nothing is drawn, whatever the session.
      {"", "", {}, {}},
      {"", "sysop", {.localCommand = true}, {}},
      // The own terminal without a caller: LOCAL, or no configuration named.
      {"", "", {.ownTerminal = true, .localCommand = true}, {Kind::Own, "", true}},
      {"", "", {.ownTerminal = true, .noConfiguration = true}, {Kind::Own, "", true}},
      // A caller's session on the own terminal: only once the drop file calls it local, and the
      // keys are the sysop's only when he said so.
      {"", "", {.ownTerminal = true}, {Kind::OwnIfLocal, "", false}},
      {"", "sysop", {.ownTerminal = true}, {Kind::OwnIfLocal, "", true}},
      {"", "yes", {.ownTerminal = true}, {Kind::OwnIfLocal, "", false}},
      // A named console wins over the own terminal, unless it is the caller's line.
      {"/dev/pts/4", "", {.ownTerminal = true}, {Kind::Named, "/dev/pts/4", true}},
      {"/dev/pts/4", "", {}, {Kind::Named, "/dev/pts/4", true}},
      {"/dev/pts/4", "", {.consoleIsStandardIo = true}, {Kind::Refused, "/dev/pts/4", false}},
      {"/dev/tty",
       "",
       {.ownTerminal = true, .consoleIsStandardIo = true, .localCommand = true},
       {Kind::Named, "/dev/tty", true}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.console = c.console;
    settings.ownTerminal = c.ownSetting;
    const ConsoleChoice got = ChooseConsole(settings, c.terminals);
    EXPECT_EQ(got, c.expected) << c.console << " " << c.ownSetting << " own "
                               << c.terminals.ownTerminal << " stdio "
                               << c.terminals.consoleIsStandardIo << " local "
                               << c.terminals.localCommand << " none "
                               << c.terminals.noConfiguration;
  }
}

}  // namespace
