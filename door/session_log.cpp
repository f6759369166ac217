#include "door/session_log.h"

#include <cstdio>

#include "door/services.h"
#include "door/session.h"
#include "platform/cp437.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/record_file.h"
#include "serial/serial_line.h"

namespace {

// Another node appends a line in microseconds; only a stuck process holds the lock longer, and
// the board is waiting for this one to end. Once the caller has gone, every wait of the door
// ends within 100 ms.
constexpr int64_t kLogLockMillis = 5000;
constexpr int64_t kGoneLockMillis = 25;

std::string Quoted(const std::string& cp437) {
  std::string quoted = "\"";
  for (const char c : Cp437ToUtf8(cp437)) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

const char* EndReasonWord(EndReason reason) {
  switch (reason) {
    case EndReason::Quit:
      return "quit";
    case EndReason::HangUp:
      return "hang-up";
    case EndReason::TimeUp:
      return "time-up";
    case EndReason::Inactivity:
      return "inactivity";
    case EndReason::PutOut:
      return "put-out";
    case EndReason::Busy:
      return "busy";
    case EndReason::Error:
      break;
  }
  return "error";
}

std::string SessionLogLine(EndReason reason, Clock& clock) {
  const DoorSession& s = doorSession;
  const int64_t now = clock.LocalMillis();
  const LocalTime t = BreakDown(now);
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const bool nodeKnown = s.dropFile.kind != DropFileKind::None || s.startUp.commandLineLocal;
  const int64_t start = s.timing.doorStartMillis;
  const int64_t minutes = start > 0 && now > start ? (now - start) / 60000 : 0;
  return std::string(when) + " node=" + (nodeKnown ? std::to_string(callerInfo.node) : "-") +
         " caller=" + Quoted(callerInfo.userName) + " minutes=" + std::to_string(minutes) +
         " won=" + std::to_string(s.sessionLog.matchesWon) +
         " lost=" + std::to_string(s.sessionLog.matchesLost) + " end=" + EndReasonWord(reason) +
         (s.sessionLog.warning.empty() ? "" : " warning=" + Quoted(s.sessionLog.warning));
}

void WriteSessionLog(EndReason reason, Clock& clock) {
  const std::string line = SessionLogLine(reason, clock);
  auto append = [&line](const LockWait& wait) {
    AppendUnderLock(ResolvePath(kSessionLogName), line + "\n", kSessionLogName, kLocationSessionLog,
                    wait);
  };
  // The board waits for the door to end once the caller has gone: a hang-up, before the wait
  // or during it, cuts the wait short (the port is closed by now; the line still shows it).
  SerialLine* callers = doorSession.terminal.localMode == 0 ? Services().line : nullptr;
  if (callers == nullptr || !callers->HangUpSeen()) {
    LockWait wait;
    wait.clock = &clock;
    wait.limitMillis = kLogLockMillis;
    if (callers != nullptr) {
      wait.hangUpFd = callers->HangUpFd();
      wait.hungUp = [callers] { return callers->HangUpSeen(); };
    }
    try {
      append(wait);
      return;
    } catch (const LockWaitAbandoned&) {
    }
  }
  // Nodes whose callers left together hold the lock for microseconds each: a short wait still
  // puts the line in the file.
  LockWait last;
  last.clock = &clock;
  last.limitMillis = kGoneLockMillis;
  try {
    append(last);
  } catch (const FileFault& fault) {
    if (fault.errorNumber != kDeviceTimeout) throw;
    // Not lost: the board keeps the door's standard error.
    std::fprintf(stderr, "tanglemat: session log: %s is locked and the caller has gone: %s\n",
                 kSessionLogName, line.c_str());
  }
}
