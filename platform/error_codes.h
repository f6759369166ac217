#pragma once
// The two numbers of every LINTEL.ERR entry: what went wrong, as a BASIC run-time error number,
// and where, as the door's location code. docs/ERRORS.md explains both for sysops.
#include <cstdint>

// Error numbers (the texts are in door/error_texts.cpp).
inline constexpr int16_t kIllegalFunctionCall = 5;
inline constexpr int16_t kOverflow = 6;
inline constexpr int16_t kOutOfMemory = 7;
inline constexpr int16_t kSubscriptOutOfRange = 9;
inline constexpr int16_t kDivisionByZero = 11;
inline constexpr int16_t kTypeMismatch = 13;
inline constexpr int16_t kOutOfStringSpace = 14;  // also a file larger than the door will hold
inline constexpr int16_t kDeviceTimeout = 24;     // also a shared file's lock not had in time
inline constexpr int16_t kBadFileNumber = 52;
inline constexpr int16_t kFileNotFound = 53;
inline constexpr int16_t kBadFileMode = 54;
inline constexpr int16_t kFileAlreadyOpen = 55;
inline constexpr int16_t kDeviceIoError = 57;
inline constexpr int16_t kFileAlreadyExists = 58;
inline constexpr int16_t kDiskFull = 61;
inline constexpr int16_t kInputPastEnd = 62;
inline constexpr int16_t kBadRecordNumber = 63;
inline constexpr int16_t kBadFileName = 64;
inline constexpr int16_t kTooManyFiles = 67;
inline constexpr int16_t kDeviceUnavailable = 68;
inline constexpr int16_t kPermissionDenied = 70;
// Also a name that holds something other than a regular file (a FIFO, a device, a directory).
inline constexpr int16_t kPathFileAccessError = 75;
inline constexpr int16_t kPathNotFound = 76;

// Location codes. ReportError switches the door to a local session for 10, 20, ... 70.
inline constexpr int16_t kLocationConfigOpen = 11;    // the configuration file: open or read
inline constexpr int16_t kLocationConfigRead = 12;    // the configuration file: under four lines
inline constexpr int16_t kLocationPortOpen = 13;      // the caller's port cannot be opened
inline constexpr int16_t kLocationSysopConsole = 14;  // the console TANGLEMAT_CONSOLE names
inline constexpr int16_t kLocationSessionLog = 15;    // tanglemat.log
inline constexpr int16_t kLocationNodeSocket = 16;    // the node's socket for tanglemat --watch
inline constexpr int16_t kLocationGameFolder = 17;    // the start's check of the game folder
inline constexpr int16_t kLocationCallinfoBbs = 20;
inline constexpr int16_t kLocationDoorSys = 30;
inline constexpr int16_t kLocationDoor32Sys = 32;
inline constexpr int16_t kLocationDorinfoDef = 40;
inline constexpr int16_t kLocationGtuserBbs = 45;
inline constexpr int16_t kLocationPcboard = 50;  // PCBOARD.SYS, PCBOARD.DAT, users file, USERS.SYS
inline constexpr int16_t kLocationTribbsSys = 73;
inline constexpr int16_t kLocationUserinfoDat = 75;
inline constexpr int16_t kLocationPlayerFile = 100;  // player.dat
inline constexpr int16_t kLocationScoresFile = 110;  // scores.fmt
inline constexpr int16_t kLocationSfdoorsDat = 120;
inline constexpr int16_t kLocationGame = 130;         // the game's own faults (out of memory)
inline constexpr int16_t kLocationDisplayFile = 140;  // a display file (open.ans, instruct.asc)
inline constexpr int16_t kLocationBoutLog = 160;      // bouts.dat, bouts.old
inline constexpr int16_t kLocationVisits = 161;       // visits.dat
inline constexpr int16_t kLocationCircuit = 162;      // circuit.cfg and the circuit/ folder
