#pragma once
// The kit's process-wide records: the session, in one record of named parts, and the caller.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "door/end_reason.h"
#include "door/game_settings.h"
#include "door/settings.h"
#include "dropfiles/caller_info.h"
#include "dropfiles/drop_files.h"
#include "dropfiles/kinds.h"
#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/local_console.h"

// An ANSI caller's terminal right after an echoed key whose closing reset was held back: the
// next key in the same colour, one column on, is then the key alone. Anything else sent pays
// the reset first.
struct HeldEcho {
  bool held = false;
  int16_t row = 0, col = 0;  // where the terminal's cursor is
  std::string colour;        // set after a reset; empty without colour
};

// Where the output goes and in what form.
struct TerminalMode {
  int16_t localMode = 0;     // nonzero: no caller on a line; nothing is sent or received remotely
  int16_t localDisplay = 0;  // -1: the local screen mirrors the output
  int16_t ansiMode = 0;      // -1: the caller's terminal understands ANSI
  int16_t colourMode = 0;    // -1: colour sequences are sent
  int16_t statusHelp = 0;    // 1: the status rows show the sysop's keys, 0: the caller
  // The caller's ANSI state for the drop file's write-back, when the door turns ansiMode off for
  // its own ends (the plain goodbye): the board gets the caller's terminal back as it was.
  std::optional<int16_t> writeBackAnsiMode;
  HeldEcho echo;
};

// The caller's screen while the sysop's display is off, when the console holds nothing of it:
// kept so that the shell and the chat can put back what they covered. Taken from the console
// when first needed, and again after the display has been on.
struct CallerScreen {
  LocalConsole copy;
  bool current = false;
};

// The output position on rows 1 to 23.
struct Cursor {
  int16_t row = 1, col = 1;
};

// The answer being read, and what a prompt or the chat left for it.
struct InputInProgress {
  std::string lastInput;
  // The caller's bytes read into keys; a held Escape or key sequence may outlast one input.
  CallerKeyParser callerKeys;
  int16_t promptPending = 0;  // 1: the continue prompt's input ends without a line end
  int16_t chatActive = 0;
};

// The board's and the door's names, from the configuration file and the game.
struct BoardNames {
  std::string bbsName, sysopFirstName, sysopLastName, sysopName;
  std::string doorName, doorVersion;
  std::vector<std::string> gameFiles;  // the game's own files in the game folder (player.dat)
};

// The clock's part in the session: time in the door, inactivity, the idle reopen.
struct SessionTiming {
  int16_t doorStartMinute = 0;
  int64_t doorStartMillis = 0;  // the clock when the door started, for the session log
  int32_t lastKeySecond = 0;
  int16_t inactivitySeconds = 0;
  int16_t sysopTimeAdjust = 0;  // minutes the sysop took off (negative: gave)
  // The idle reopen: the idle stretch (its last key's second) and, one bit each, the windows of
  // that stretch in which the line was reopened already.
  int32_t reopenStretchKey = 0;
  int16_t reopenWindowsDone = 0;
};

// Start-up facts later steps need.
struct StartUpFacts {
  Settings environment;           // the door's settings, read once when the process starts
  std::string commandLine;        // upper-cased, as the rules read it
  bool commandLineLocal = false;  // "LOCAL" on the command line: nothing is written back
  // The caller's character set as TANGLEMAT_CHARSET or the command line's --charset= word set
  // it; none for "auto", which the terminal detection decides.
  std::optional<Charset> charsetSetting;
  std::string dropFilePath;  // as formed from the configuration file (upper case)
  std::string configPath;
  std::string configLine5, configLine6;  // GTUSER.BBS port and node
  // TANGLEMAT_UNSHARED_LOCKS=allow: a game folder on a share whose locks stay on this machine
  // is used anyway (only this machine plays there).
  bool unsharedLocksAllowed = false;
  GameSettings settings;  // the game folder's tanglemat.conf
  // --drop-file=PATH (upper case, as line 1 of a configuration file) and --node=N: one door
  // entry for every node. Empty, 0: not given.
  std::string dropFileOption;
  int16_t nodeOption = 0;
};

// The caller's port.
struct PortState {
  int16_t fossilMode = 0;
  int16_t irqNumber = 0;
  bool open = false;
};

// The error still recorded for CloseDoor's log line; number 0 when none.
struct PendingError {
  int16_t number = 0, location = 0;
  bool keepOutOfFolder = false;  // LINTEL.ERR is not to be written (root in another's folder)
};

// The drop file read at start-up, as the write-back needs it: the files as actually opened (so
// the board's own spelling is kept) and the binary records read.
struct DropFileState {
  DropFileKind kind = DropFileKind::None;  // None when no drop file was read
  std::string path;
  std::map<std::string, std::string> opened;  // path as formed -> path as found on disk
  BinaryBuffers buffers;
};

// The session log's facts besides the time: this session's matches, how it is ending (set by
// whoever decides the ending, the first one keeping it but for an error), and whether its line
// is written.
struct SessionLogFacts {
  int16_t matchesWon = 0, matchesLost = 0;
  std::optional<EndReason> end;
  bool written = false;
  std::string warning;  // what the start-up found odd and played on with (the drop file's time)
};

// What `tanglemat --nodes` shows of the session beyond the caller's record.
struct NodeStatus {
  // What the caller is doing ("main menu", "match against ...", "chat"); empty when not known.
  std::string activity;
};

struct DoorSession {
  TerminalMode terminal;
  CallerScreen screen;
  Cursor cursor;
  InputInProgress input;
  BoardNames board;
  SessionTiming timing;
  StartUpFacts startUp;
  PortState port;
  PendingError error;
  DropFileState dropFile;
  SessionLogFacts sessionLog;
  NodeStatus node;
};

extern DoorSession doorSession;
extern CallerInfo callerInfo;

// Puts both back to their start values; every test begins with it.
void ResetDoorState();
