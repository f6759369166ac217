/*
 * Feeds argument lists to ParseCommandLine and checks the mode it picks, the words it keeps for
 * the door and the line setting it makes of --connect. A game's own commands come in as a table in
 * the second argument; without it only the kit's options are known. A list that is refused comes
 * back as a usage error with its reason in the error field.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> args;
  RunMode mode;
  // A row that leaves this or the next field out expects it to be empty, and the test checks that
  // too.
  std::string doorWords = "";
  std::string lineSetting = "";
};

// What a board passes keeps its words and order for the door's DOS rules; the options come out.
TEST(CommandLine, SessionsKeepTheDoorsWordsAndTakeTheOptionsOut) {
  const Case cases[] = {
      {{"node1.cfg"}, RunMode::Door, "node1.cfg"},
      {{"/bbs/node1.cfg", "LOCAL", "/FD"}, RunMode::Door, "/bbs/node1.cfg LOCAL /FD"},
      {{"door.cfg", "/%IRQ%", "*"}, RunMode::Door, "door.cfg /%IRQ% *"},
      {{"LOCAL"}, RunMode::Door, "LOCAL"},
      {{}, RunMode::UsageError},
      {{"--charset=cp437"}, RunMode::UsageError},
      // One entry for every node: the start-up takes these out of its words too.
      {{"--drop-file=/bbs/node2/door32.sys", "--node", "2"},
       RunMode::Door,
       "--drop-file=/bbs/node2/door32.sys --node=2"},
      {{"--drop-file", "d.sys", "--charset=utf8"},
       RunMode::Door,
       "--charset=utf8 --drop-file=d.sys"},
      {{"--connect=4010", "node1.cfg"}, RunMode::Door, "node1.cfg", "tcp:127.0.0.1:4010"},
      {{"node1.cfg", "--connect", "10.0.0.2:23"}, RunMode::Door, "node1.cfg", "tcp:10.0.0.2:23"},
      {{"node1.cfg", "--connect=[::1]:99"}, RunMode::Door, "node1.cfg", "tcp:[::1]:99"},
      // The start-up reads --charset= out of its words itself, wherever it was given.
      {{"--charset", "cp437", "node1.cfg"}, RunMode::Door, "node1.cfg --charset=cp437"},
      {{"node1.cfg", "--charset=UTF-8", "--connect=1"},
       RunMode::Door,
       "node1.cfg --charset=UTF-8",
       "tcp:127.0.0.1:1"},
  };
  for (const Case& c : cases) {
    const CommandLine got = ParseCommandLine(c.args);
    SCOPED_TRACE(c.doorWords);
    EXPECT_EQ(got.mode, c.mode) << got.error;
    EXPECT_EQ(got.doorWords, c.doorWords);
    EXPECT_EQ(got.lineSetting, c.lineSetting);
  }
}

// A game's own commands, as a game hands them to the kit.
std::string CheckTally(std::string_view value) {
  // An empty string accepts the value; any other text becomes the error of the whole command line,
  // word for word.
  return value == "0" ? "--tally 0 is no tally" : std::string();
}
// A row without a mode, like --loud, starts nothing itself; it only modifies the commands listed
// in its next-to-last text here, which are separated by blanks.
constexpr OptionRow kTestGameRows[] = {
    {"--ledger", "", true, RunMode::Game, "list the ledger"},
    {"--tally", " N", true, RunMode::Game, "tally N", "", CheckTally},
    {"--loud", "", true, std::nullopt, "with --ledger or --tally: say more", "--ledger --tally"},
};
const GameOptions kTestGame{kTestGameRows, "  tanglemat --ledger | --tally N [--loud]\n"};

TEST(CommandLine, TheSysopsCommands) {
  EXPECT_EQ(ParseCommandLine({"--help"}).mode, RunMode::Help);
  // A configuration file on the same line does not turn the request for help into a session.
  EXPECT_EQ(ParseCommandLine({"node1.cfg", "--help"}).mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).mode, RunMode::Version);
  EXPECT_EQ(ParseCommandLine({"--nodes"}).mode, RunMode::Nodes);
  const CommandLine watch = ParseCommandLine({"--watch", "2"});
  EXPECT_EQ(watch.mode, RunMode::Watch);
  EXPECT_EQ(watch.watchNode, "2");
}

// The game's rows are read with the kit's: a command, its value, its modifiers, each given as it
// came; the kit checks what goes together and what a row's check refuses.
TEST(CommandLine, TheGamesRowsAreReadWithTheKits) {
  // The modifier stands before its command here: the order given does not matter.
  const CommandLine tally = ParseCommandLine({"--loud", "--tally", "7"}, kTestGame);
  EXPECT_EQ(tally.mode, RunMode::Game);
  EXPECT_EQ(tally.command, "--tally");
  EXPECT_EQ(OptionValue(tally, "--tally"), "7");
  EXPECT_TRUE(HasOption(tally, "--loud"));
  EXPECT_FALSE(HasOption(ParseCommandLine({"--ledger"}, kTestGame), "--loud"));
  EXPECT_EQ(ParseCommandLine({"--ledger"}).mode, RunMode::UsageError) << "not without the rows";

  // Each wrong list is paired with its exact message. The kit's own commands count as well:
  // --nodes is not among those --loud goes with, and --watch cannot run beside --ledger.
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"LOCAL", "--loud"}, "--loud goes with --ledger or --tally"},
      {{"--nodes", "--loud"}, "--loud goes with --ledger or --tally"},
      {{"--tally=0"}, "--tally 0 is no tally"},
      {{"--ledger", "--tally", "2"}, "--ledger and --tally do not go together"},
      {{"--ledger", "--watch", "2"}, "--ledger and --watch do not go together"},
      {{"--ledger", "node1.cfg"},
       "--ledger runs instead of a session: it takes no configuration file, --drop-file, --node, "
       "--connect or --charset"},
  };
  for (const auto& [args, error] : wrong) {
    const CommandLine got = ParseCommandLine(args, kTestGame);
    EXPECT_EQ(got.mode, RunMode::UsageError) << args[0];
    EXPECT_EQ(got.error, error);
  }
  const std::string usage = UsageText(kTestGame);
  // The game's usage lines follow directly on the kit's last one, so the text it hands over must
  // bring its own indent and line end.
  EXPECT_NE(usage.find("  tanglemat --nodes | --watch N\n  tanglemat --ledger | --tally N"),
            std::string::npos);
  EXPECT_NE(usage.find("  --tally N"), std::string::npos);
  // The game's three rows are added to the kit's; none replaces another.
  EXPECT_EQ(OptionRows(kTestGame).size(), OptionRows().size() + 3);
}

TEST(CommandLine, WhatItCannotReadIsAUsageError) {
  // Covers unknown options, a value where none is taken, a missing or empty value, ports and nodes
  // that are zero or no number, and options that exclude or need each other: --node needs
  // --drop-file, which in turn excludes a configuration file.
  const std::vector<std::string> cases[] = {
      {"--bogus"},
      {"node1.cfg", "--lokal"},
      {"--"},
      {"--help=me"},
      {"--connect"},
      {"--connect=host:"},
      {"--connect=0"},
      {"--connect=bbs:port"},
      {"--charset=latin1"},
      {"node1.cfg", "--drop-file=d.sys"},
      {"--node=2", "node1.cfg"},
      {"--drop-file=d.sys", "--node=0"},
      {"--drop-file=d.sys", "--node=two"},
      {"--drop-file="},
      {"--nodes", "--drop-file=d.sys"},
      {"--nodes", "--watch", "1"},
  };
  for (const std::vector<std::string>& args : cases) {
    const CommandLine got = ParseCommandLine(args);
    EXPECT_EQ(got.mode, RunMode::UsageError) << args[0];
    // A refusal must also say why, whatever the wording.
    EXPECT_FALSE(got.error.empty());
  }
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option --bogus");
  // An unknown option outweighs --help on the same line, unlike a configuration file.
  EXPECT_EQ(ParseCommandLine({"--bogus", "--help"}).mode, RunMode::UsageError);
}

TEST(CommandLine, TheVersion) {
  // Searching backwards from position 0 can match only at the start, so this tests the prefix;
  // what follows "1." is left open.
  EXPECT_EQ(VersionText().rfind("tanglemat 1.", 0), 0u);
}

}  // namespace
