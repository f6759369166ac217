#pragma once
// The kit's process-wide records: the session, the caller, and which drop file was read.
#include <cstdint>
#include <optional>
#include <string>

#include "dropfiles/caller_info.h"
#include "dropfiles/kinds.h"
#include "platform/key_codes.h"

struct DoorSession {
  int16_t localMode = 0;     // nonzero: no caller on a line; nothing is sent or received remotely
  int16_t localDisplay = 0;  // -1: the local screen mirrors the output
  int16_t ansiMode = 0;      // -1: the caller's terminal understands ANSI
  int16_t colourMode = 0;    // -1: colour sequences are sent
  int16_t cursorRow = 1, cursorCol = 1;
  std::string lastInput;
  // The caller's bytes read into keys; a held Escape or key sequence may outlast one input.
  CallerKeyParser callerKeys;
  int16_t fossilMode = 0;
  int16_t irqNumber = 0;
  std::string bbsName, sysopFirstName, sysopLastName, sysopName;
  std::string doorName, doorVersion;
  int16_t doorStartMinute = 0;
  int32_t lastKeySecond = 0;
  int16_t inactivitySeconds = 0;
  int16_t sysopTimeAdjust = 0;
  int16_t statusHelp = 0;
  int16_t promptPending = 0;
  int16_t chatActive = 0;
  // Start-up facts later steps need.
  std::string commandLine;        // upper-cased, as the rules read it
  bool commandLineLocal = false;  // "LOCAL" on the command line: nothing is written back
  std::string dropFilePath;       // as formed from the configuration file (upper case)
  std::string configPath;
  std::string configLine5, configLine6;  // GTUSER.BBS port and node
  bool portOpen = false;
  // The error still recorded for CloseDoor's log line; 0 when none.
  int16_t lastErrorNumber = 0, lastErrorLocation = 0;
  // The caller's ANSI state for the drop file's write-back, when the door turns ansiMode off for
  // its own ends (the plain goodbye): the board gets the caller's terminal back as it was.
  std::optional<int16_t> writeBackAnsiMode;
  // The idle reopen: the idle stretch (its last key's second) and, one bit each, the windows of
  // that stretch in which the line was reopened already.
  int32_t reopenStretchKey = 0;
  int16_t reopenWindowsDone = 0;
};

extern DoorSession doorSession;
extern CallerInfo callerInfo;
extern DropFileKind dropFileKind;  // None when no drop file was read

// Puts all three back to their start values; every test begins with it.
void ResetDoorState();
