/*
 * Checks how the sysop's command line is read and that its documentation agrees with it. Arguments
 * go through ParseGameCommandLine, which finds usage errors, and then ReadGameCommand, which picks
 * out the game's command and its flags. The later tests take the option rows as the one source and
 * compare the usage text and the man page with them, so a new option must be added to the page at
 * the same place.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "game/sysop_commands.h"

namespace {

// Runs both steps as one, for lines expected to be good; the usage errors are tested on the first
// step alone.
GameCommandLine Read(const std::vector<std::string>& args) {
  return ReadGameCommand(ParseGameCommandLine(args));
}

TEST(GameCommands, TheSysopsCommands) {
  EXPECT_EQ(Read({"--players"}).command, GameCommand::Players);
  EXPECT_EQ(Read({"--bulletins"}).command, GameCommand::Bulletins);
  EXPECT_EQ(Read({"--bouts"}).command, GameCommand::Bouts);
  // A config file and --nodes are valid, but they are not commands of the game, so the command
  // stays None.
  EXPECT_EQ(Read({"node1.cfg"}).command, GameCommand::None);
  EXPECT_EQ(Read({"--nodes"}).command, GameCommand::None);

  const GameCommandLine del = Read({"--delete-player", "JOHN DOE"});
  EXPECT_EQ(del.command, GameCommand::DeletePlayer);
  EXPECT_EQ(del.owner, "JOHN DOE");
  EXPECT_FALSE(del.force);
  // The flag may come before its command, and the value may follow "=" as well as stand in the
  // next argument.
  const GameCommandLine forced = Read({"--force", "--delete-player=Sam"});
  EXPECT_EQ(forced.owner, "Sam");
  EXPECT_TRUE(forced.force);

  const GameCommandLine reset = Read({"--reset", "--yes", "--force"});
  EXPECT_EQ(reset.command, GameCommand::Reset);
  EXPECT_TRUE(reset.yes);
  EXPECT_TRUE(reset.force);
  EXPECT_FALSE(Read({"--reset"}).yes);

  const GameCommandLine replay = Read({"--replay", "3", "--plain"});
  EXPECT_EQ(replay.command, GameCommand::Replay);
  EXPECT_EQ(replay.replayBout, "3");
  EXPECT_TRUE(replay.plain);
}

TEST(GameCommands, WhatItCannotReadIsAUsageError) {
  // Among them are two commands at once, a flag without the command it goes with, an owner that is
  // absent, empty or blank, and bout numbers that are zero or no number.
  const std::vector<std::string> cases[] = {
      {"--players", "node1.cfg"}, {"--reset", "--connect=1"},
      {"--players", "--reset"},   {"--bulletins", "node1.cfg"},
      {"--bulletins=scores"},     {"--yes"},
      {"--players", "--yes"},     {"node1.cfg", "--force"},
      {"--delete-player"},        {"--delete-player="},
      {"--delete-player", "  "},  {"--replay", "0"},
      {"--replay", "x"},          {"--bouts", "--plain"},
      {"--nodes", "--players"},
  };
  for (const std::vector<std::string>& args : cases) {
    const CommandLine got = ParseGameCommandLine(args);
    EXPECT_EQ(got.mode, RunMode::UsageError) << args[0];
    EXPECT_FALSE(got.error.empty());
  }
  EXPECT_EQ(ParseGameCommandLine({"--players", "--yes"}).error, "--yes goes with --reset");
  EXPECT_EQ(ParseGameCommandLine({"node1.cfg", "--force"}).error,
            "--force goes with --delete-player or --reset");
}

// The man page's OPTIONS, each entry's name and whether it takes a value, in its order.
std::vector<std::pair<std::string, bool>> ManPageOptions() {
  std::ifstream page(TANGLEMAT_MAN_PAGE);
  std::vector<std::pair<std::string, bool>> options;
  bool inOptions = false, entry = false;
  // The second group is the option's name and the third whatever follows it on the line; anything
  // there means the option takes a value.
  const std::regex heading(R"(^\.(B|BR|BI) (--[a-z-]+|LOCAL|/FD)(.*)$)");
  for (std::string line; std::getline(page, line);) {
    // Each section heading sets this anew, so reading stops counting entries at the first heading
    // after OPTIONS.
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    // In a man page the line after .TP is the entry's heading, so only that one line is matched
    // and the description below it is skipped.
    if (line == ".TP") {
      entry = true;
      continue;
    }
    if (!entry) continue;
    entry = false;
    // Drops the backslash of each escaped hyphen, so "\-\-reset" becomes "--reset" and can be
    // compared with the row's name.
    for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, heading)) << line;
    if (!m.empty()) options.emplace_back(m[2], !m[3].str().empty());
  }
  return options;
}

// The man page lists every option the parser reads, the kit's and the game's, in the same order,
// and no other; --help's text comes from the same rows.
TEST(GameCommands, TheManPageAndTheUsageComeFromTheRows) {
  std::vector<std::pair<std::string, bool>> rows;
  const std::string usage = UsageText(GameCommandOptions());
  for (const OptionRow& row : OptionRows(GameCommandOptions())) {
    rows.emplace_back(row.name, !row.value.empty());
    // The two leading spaces tie the match to the start of an option's own row, so a mention
    // inside another description is less likely to pass for it.
    EXPECT_NE(usage.find("  " + std::string(row.name) + std::string(row.value)), std::string::npos)
        << row.name;
  }
  // Comparing the vectors checks names, values and order together; an entry too many on either
  // side fails as well.
  EXPECT_EQ(ManPageOptions(), rows);
}

// Besides the options, the usage has to name the environment variables and the files a sysop
// meets, which have no option row to be checked against.
TEST(GameCommands, TheUsageNamesEveryOption) {
  const std::string usage = UsageText(GameCommandOptions());
  for (const char* word : {"--charset=",
                           "--connect=",
                           "LOCAL",
                           "/FD",
                           "--nodes",
                           "--watch",
                           "--players",
                           "--delete-player",
                           "--reset",
                           "--bulletins",
                           "--yes",
                           "--force",
                           "--help",
                           "--version",
                           "TANGLEMAT_COM<n>",
                           "TANGLEMAT_CONSOLE",
                           "TANGLEMAT_OWN_TERMINAL",
                           "TANGLEMAT_CHARSET",
                           "TANGLEMAT_NODES",
                           "TANGLEMAT_DATA",
                           "TANGLEMAT_UNSHARED_LOCKS",
                           "player.dat",
                           "LINTEL.ERR",
                           "tanglemat.log"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace
