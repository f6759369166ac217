#include "door/command_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> args;
  RunMode mode;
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

TEST(CommandLine, TheSysopsCommands) {
  EXPECT_EQ(ParseCommandLine({"--help"}).mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"node1.cfg", "--help"}).mode, RunMode::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).mode, RunMode::Version);
  EXPECT_EQ(ParseCommandLine({"--players"}).mode, RunMode::Players);
  EXPECT_EQ(ParseCommandLine({"--nodes"}).mode, RunMode::Nodes);
  EXPECT_EQ(ParseCommandLine({"--bulletins"}).mode, RunMode::Bulletins);
  const CommandLine watch = ParseCommandLine({"--watch", "2"});
  EXPECT_EQ(watch.mode, RunMode::Watch);
  EXPECT_EQ(watch.watchNode, "2");

  const CommandLine del = ParseCommandLine({"--delete-player", "JOHN DOE"});
  EXPECT_EQ(del.mode, RunMode::DeletePlayer);
  EXPECT_EQ(del.owner, "JOHN DOE");
  EXPECT_FALSE(del.force);
  const CommandLine forced = ParseCommandLine({"--force", "--delete-player=Sam"});
  EXPECT_EQ(forced.owner, "Sam");
  EXPECT_TRUE(forced.force);

  const CommandLine reset = ParseCommandLine({"--reset", "--yes", "--force"});
  EXPECT_EQ(reset.mode, RunMode::Reset);
  EXPECT_TRUE(reset.yes);
  EXPECT_TRUE(reset.force);
  EXPECT_FALSE(ParseCommandLine({"--reset"}).yes);
}

TEST(CommandLine, WhatItCannotReadIsAUsageError) {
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
      {"--players", "node1.cfg"},
      {"--reset", "--connect=1"},
      {"--players", "--reset"},
      {"--bulletins", "node1.cfg"},
      {"--bulletins=scores"},
      {"--nodes", "--watch", "1"},
      {"--yes"},
      {"--players", "--yes"},
      {"node1.cfg", "--force"},
      {"--delete-player"},
      {"--delete-player="},
      {"--delete-player", "  "},
  };
  for (const std::vector<std::string>& args : cases) {
    const CommandLine got = ParseCommandLine(args);
    EXPECT_EQ(got.mode, RunMode::UsageError) << args[0];
    EXPECT_FALSE(got.error.empty());
  }
  EXPECT_EQ(ParseCommandLine({"--bogus"}).error, "unknown option --bogus");
  EXPECT_EQ(ParseCommandLine({"--bogus", "--help"}).mode, RunMode::UsageError);
}

// The man page's OPTIONS, each entry's name and whether it takes a value, in its order.
std::vector<std::pair<std::string, bool>> ManPageOptions() {
  std::ifstream page(TANGLEMAT_MAN_PAGE);
  std::vector<std::pair<std::string, bool>> options;
  bool inOptions = false, entry = false;
  const std::regex heading(R"(^\.(B|BR|BI) (--[a-z-]+|LOCAL|/FD)(.*)$)");
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    if (line == ".TP") {
      entry = true;
      continue;
    }
    if (!entry) continue;
    entry = false;
    for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, heading)) << line;
    if (!m.empty()) options.emplace_back(m[2], !m[3].str().empty());
  }
  return options;
}

// The man page lists every option the parser reads, in the same order, and no other; --help's
// text comes from the same rows.
TEST(CommandLine, TheManPageAndTheUsageComeFromTheRows) {
  std::vector<std::pair<std::string, bool>> rows;
  const std::string usage = UsageText();
  for (const OptionRow& row : OptionRows()) {
    rows.emplace_back(row.name, !row.value.empty());
    EXPECT_NE(usage.find("  " + std::string(row.name) + std::string(row.value)), std::string::npos)
        << row.name;
  }
  EXPECT_EQ(ManPageOptions(), rows);
}

TEST(CommandLine, TheUsageNamesEveryOption) {
  const std::string usage = UsageText();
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
  EXPECT_EQ(VersionText().rfind("tanglemat 1.", 0), 0u);
}

}  // namespace
