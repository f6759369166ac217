/*
 * Starts DoorMain with argument lists as a program start would, for a small game made up here, and
 * checks the exit code, the printed text and the error log. The options used here are answered
 * without a session, so the session counter must stay at 0. Run builds the arguments, and a test
 * may replace the game's commands before calling it.
 */
#include "door/door_main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "door/door_exit.h"
#include "platform/files.h"
#include "tests/support/door_fixture.h"

namespace {

class DoorMainTest : public DoorTest {
 protected:
  // DoorMain's exit code for the arguments after the program's name.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), "tanglemat");
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // The pointers lead into the strings of args, so args must not change or go away before
    // DoorMain returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return DoorMain(static_cast<int>(args.size()), argv.data(), game);
  }

  static constexpr OptionRow kRows[] = {
      {"--ledger", "", true, RunMode::Game, "the ledger"},
      {"--wipe", "", true, RunMode::Game, "a clean ledger"},
  };
  int sessions = 0;
  DoorGame game{.title = "testgame",
                .version = "9.9",
                .session = [this](const std::string&) { ++sessions; },
                .commandRows = {kRows, "  tanglemat --ledger | --wipe\n"},
                .commands = {},
                .gameFile = "game.dat",
                .afterSession = {}};
};

TEST_F(DoorMainTest, TheGamesDescriptionAnswersVersionAndTheKitItsOwnCommands) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "testgame 9.9\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), UsageText(game.commandRows));
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--bogus"}), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown option --bogus"),
            std::string::npos);
  EXPECT_EQ(sessions, 0);
}

// A fault of any kind in what runs instead of a session is logged and said, never a crash.
TEST_F(DoorMainTest, AnExceptionOutsideTheSessionIsLoggedAndSaid) {
  int asked = 0;
  // One command throws a standard exception, whose text must reach the message, and the other an
  // int, which has no text and gets a fixed wording.
  game.commands = [&asked](const CommandLine& args, std::istream&, std::ostream&,
                           std::ostream&) -> std::optional<int> {
    ++asked;
    if (args.command == "--ledger") throw std::runtime_error("the ledger tore");
    if (args.command == "--wipe") throw 7;
    return std::nullopt;
  };
  for (const auto& [args, cause] :
       {std::pair<std::vector<std::string>, std::string>{{"--ledger"}, "the ledger tore"},
        {{"--wipe"}, "an exception of an unknown kind"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(args), kErrorExitCode);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("unforeseen fault: " + cause),
              std::string::npos);
  }
  // Each of the two commands reached the handler once.
  EXPECT_EQ(asked, 2);
  const std::string log = ReadWholeFile("LINTEL.ERR").value_or("");
  EXPECT_EQ(log.find("Lintel: ERROR #  5  in Line 130 "), 0u) << log;
  // The search starts at 1 to pass over the entry at the start of the log, so a hit proves that
  // the second fault was added and did not replace the first.
  EXPECT_NE(log.find("Lintel: ERROR #  5  in Line 130 ", 1), std::string::npos) << log;
}

}  // namespace
