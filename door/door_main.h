#pragma once
// The process's start and end, owned by the kit: the settings read once, the command line
// parsed, the kit's commands or the game's run instead of a session, or else the platform's
// real services installed, the sysop's console chosen and the game's session run inside RunDoor.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "door/command_line.h"

// What a game hands the kit.
struct DoorGame {
  std::string title, version;  // as --version says them
  // The session: the game's start-up and loop, given the door's words of the command line. It
  // ends by throwing DoorExit (CloseDoor, ReportError) or CarrierLostExit.
  std::function<void(const std::string& commandLine)> session;
  // The game's own commands, which run instead of a session: the rows the kit parses (and shows
  // in --help) with its own, and the code that runs them: the exit code, or nullopt when the
  // command line asks for none of them. in gives a question's answer.
  GameOptions commandRows;
  std::function<std::optional<int>(const CommandLine&, std::istream& in, std::ostream& out,
                                   std::ostream& err)>
      commands;
  std::string gameFile;  // the file that shows a folder is the game's (for --nodes)
  // The game's work once a session has ended and its line is closed (nothing of it reaches the
  // caller); may be empty.
  std::function<void()> afterSession;
};

// The program's exit code.
int DoorMain(int argc, char** argv, const DoorGame& game);
