#pragma once
// The caller and line as the board's drop file describes them, and what a reader hands back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"

struct CallerInfo {
  // Identity of the caller.
  std::string userName, firstName, lastName, alias, city, homePhone, dataPhone;
  std::string password;  // carried only to be written back: never logged or shown
  std::string birthDate, comment, expirationDate;
  int16_t userRecord = 0;
  int32_t securityLevel = 0;
  int16_t timesOn = 0;
  std::string lastCallDate, lastCallTime, lastNewFilesScan;
  int16_t pageLength = 0;
  std::string expertMode, defaultProtocol, conferencesJoined, conference;
  int32_t uploads = 0, downloads = 0, uploadK = 0, downloadK = 0;
  int32_t filesToday = 0, maxFilesPerDay = 0, downloadKToday = 0, downloadKLimit = 0;
  int32_t downloadBytesAllowed = 0;
  int16_t doorsOpened = 0;
  int32_t messagesLeft = 0;
  int16_t defaultColour = 0, timeCredits = 0;
  std::string eventTime, mainPath, genPath, sysopAlias, ansiNgText, recordLockingText;

  // Line and terminal.
  std::string comPortText;
  int16_t comPort = 0;
  std::string baudText, baudLine, dteRate;
  int16_t dataBits = 0;
  int16_t node = 0;
  int16_t errorCorrecting = 0;
  std::string errorCorrectionText, graphicsMode;
  int16_t printerOn = 0, pageBell = 0, callerAlarm = 0;
  // What the caller's terminal decodes: the setting, else the terminal detection. No drop file
  // says it.
  Charset charset = Charset::Cp437;

  // PCBoard only.
  std::string sysopFlag, nodeChatStatus, languageExt;
  int16_t timeLimit = 0;
  std::string usersFilePath;
  int16_t usersSysVersion = 0;
  int16_t minutesUsedToday = 0;

  // Time.
  int16_t minutesAllowed = 0, minutesLeft = 0, minutesUsed = 0;
  std::string loginTime;
  int16_t loginMinute = 0;
  std::string loginStamp, secondsLeftText;

  // DOOR32.SYS: comm type (0 local, 1 serial, 2 telnet) and the handle the board passed.
  int16_t commType = -1;
  int32_t commHandle = -1;

  // The time-left line as the board wrote it (trimmed), and its number; 0 for a format whose
  // time is no text line. Read again where a board writes another unit, checked for a value that
  // is no time.
  int16_t timeLeftLine = 0;
  std::string timeLeftText;

  // The name a wrestler is stored under: the user name or, where the sysop chose it and the
  // board gave one, the alias. Empty: the user name.
  std::string ownerName;

  // Lines kept only to be written back, by line number (1-based) within the format.
  std::vector<std::string> keptLines;

  bool operator==(const CallerInfo&) const = default;
};

inline const std::string& WrestlerOwner(const CallerInfo& info) {
  return info.ownerName.empty() ? info.userName : info.ownerName;
}

// Session flags a reader sets; unset ones are left as they were.
struct DropFileFlags {
  std::optional<int16_t> localMode, localDisplay, colourMode, ansiMode;
  std::optional<std::string> sysopName, sysopFirstName, sysopLastName;

  bool operator==(const DropFileFlags&) const = default;
};
