#include "door/open_door.h"

#include "door/services.h"
#include "door/session.h"
#include "door/status_line.h"
#include "platform/number_text.h"

void SetLocalSessionValues() {
  Clock& clock = TheClock();
  callerInfo.userName = callerInfo.firstName = "SysOp";
  callerInfo.minutesAllowed = 999;
  callerInfo.timesOn = 1;
  callerInfo.comPort = 1;
  callerInfo.node = 1;
  callerInfo.baudText = callerInfo.dteRate = "LOCAL";
  callerInfo.loginTime = HourMinuteText(clock);
  callerInfo.loginMinute = MinuteOfDay(clock);
  const std::string date = DateText(clock);  // MM-DD-YYYY -> MMDDYY
  callerInfo.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  doorSession.localMode = 1;
  doorSession.localDisplay = -1;
  doorSession.ansiMode = -1;
  doorSession.colourMode = -1;
}

// Interim start-up: a local session only.
void OpenDoor(const std::string& commandLine) {
  doorSession.commandLine = UpperCase(TrimLeft(commandLine));
  doorSession.doorStartMinute = MinuteOfDay(TheClock());
  doorSession.lastKeySecond = SecondOfDay(TheClock());
  doorSession.cursorRow = doorSession.cursorCol = 1;
  doorSession.commandLineLocal = true;
  doorSession.bbsName = "Local";
  SetLocalSessionValues();
  DrawStatusLine();
}
