#include "door/session_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "door/exit.h"
#include "door/hang_up.h"
#include "door/report_error.h"
#include "door/sysop_keys.h"
#include "door/watch.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/key_codes.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

// A caller of node 3 who came in twelve minutes ago by DOOR32.SYS (nothing to write back).
class SessionLogTest : public DoorTest {
 protected:
  SessionLogTest() {
    GiveCallerTime(clock);
    RemoteCaller(true, true);
    ArmCarrierSignal(true);
    doorSession.startUp.configPath = "NODE3.CFG";
    doorSession.dropFile.kind = DropFileKind::Door32Sys;
    callerInfo.node = 3;
    callerInfo.userName = "JOHN DOE";
    doorSession.timing.doorStartMillis = clock.LocalMillis();
    clock.Advance(12 * 60000 + 30000);
  }
  static std::string Log() { return ReadWholeFile(kSessionLogName).value_or(""); }
  static std::string ErrorLog() { return ReadWholeFile("LINTEL.ERR").value_or(""); }
  // The session's end, as the door reaches it; the exit code.
  int End(const std::function<void()>& ending) {
    doorSession.sessionLog.end.reset();
    doorSession.sessionLog.written = false;
    testing::internal::CaptureStderr();
    const int code = ExpectExit(ending);
    stderr_ = testing::internal::GetCapturedStderr();
    return code;
  }
  std::string stderr_;
};

TEST_F(SessionLogTest, EveryEndingWritesItsLine) {
  doorSession.sessionLog.matchesWon = 2;
  doorSession.sessionLog.matchesLost = 1;
  EXPECT_EQ(End([] { CloseDoor("Y", EndReason::Quit); }), 0);
  EXPECT_EQ(Log(),
            "2026-12-22 10:12:30 node=3 caller=\"JOHN DOE\" minutes=12 won=2 lost=1 end=quit\n");

  struct Case {
    const char* end;
    std::function<void()> ending;
  } cases[] = {
      {"hang-up", [] { RaiseCarrierLost(); }},
      {"time-up",
       [] {
         callerInfo.minutesLeft = 1;
         int32_t lastKey = SecondOfDay(TheClock());
         WatchSessionAt(lastKey, SecondOfDay(TheClock()));
       }},
      {"inactivity",
       [] {
         int32_t lastKey = SecondOfDay(TheClock()) - 15001;
         WatchSessionAt(lastKey, SecondOfDay(TheClock()));
       }},
      {"put-out", [] { ApplySysopKey(kKeyF8); }},
      {"error", [] { ReportError(100, 24, "lock player.dat: the lock was not had in 30 s"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    std::remove(kSessionLogName);
    RemoteCaller(true, true);
    ArmCarrierSignal(true);
    callerInfo.minutesLeft = 999;
    End(c.ending);
    const std::string log = Log();
    EXPECT_EQ(
        log.substr(log.find(" node=")),
        std::string(" node=3 caller=\"JOHN DOE\" minutes=12 won=2 lost=1 end=") + c.end + "\n");
  }
  EXPECT_EQ(stderr_.rfind("tanglemat: lock player.dat: the lock was not had in 30 s\n"
                          "Lintel: ERROR #  24  in Line 100  ON ",
                          0),
            0u)
      << stderr_;
}

// One line per session, appended; the file is opened for each, so a log rotated away is made
// again. A caller's name shows as UTF-8, nothing in it can break the line, and a run that never
// read a drop file has no node yet.
TEST_F(SessionLogTest, LinesAreAppendedToWhateverFileHasTheName) {
  End([] { CloseDoor("N", EndReason::HangUp); });
  const std::string one = Log();
  End([] { CloseDoor("N", EndReason::Quit); });
  EXPECT_EQ(Log(), one + one.substr(0, one.find(" end=")) + " end=quit\n");
  ASSERT_EQ(std::rename(kSessionLogName, "tanglemat.log.1"), 0);

  callerInfo.userName = "Ren\x82 \"the \\ Kid\"\r\n";
  End([] { CloseDoor("N", EndReason::Quit); });
  doorSession.dropFile.kind = DropFileKind::None;
  callerInfo.userName.clear();
  End([] { ReportError(30, 53, "drop file /bbs/DOOR.SYS: No such file or directory"); });
  const std::string log = Log();
  EXPECT_NE(log.find(" node=3 caller=\"Ren\u00e9 \\\"the \\\\ Kid\\\"\u266a\u25d9\" minutes="),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" node=- caller=\"\" minutes="), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// A session the start-up played on with an odd drop file says so at the end of its line; a
// caller told his node is busy is logged as such; a --drop-file session is a caller's too.
TEST_F(SessionLogTest, AWarningAndTheBusyEndingAreLogged) {
  doorSession.sessionLog.warning = "drop file DOOR32.SYS line 9: minutes left \"\" is blank";
  End([] { CloseDoor("N", EndReason::HangUp); });
  EXPECT_EQ(Log(),
            "2026-12-22 10:12:30 node=3 caller=\"JOHN DOE\" minutes=12 won=0 lost=0 end=hang-up "
            "warning=\"drop file DOOR32.SYS line 9: minutes left \\\"\\\" is blank\"\n");
  std::remove(kSessionLogName);
  doorSession.sessionLog.warning.clear();
  doorSession.startUp.configPath.clear();
  doorSession.startUp.dropFileOption = "/BBS/NODE3/DOOR32.SYS";
  End([] { CloseDoor("N", EndReason::Busy); });
  const std::string log = Log();
  EXPECT_EQ(log.substr(log.find(" end=")), " end=busy\n");
}

TEST_F(SessionLogTest, OnlyACallersSessionIsLoggedAndOnlyOnce) {
  doorSession.startUp.commandLineLocal = true;
  End([] { CloseDoor("Y", EndReason::Quit); });
  doorSession.startUp.commandLineLocal = false;
  doorSession.startUp.configPath.clear();
  End([] { ReportError(11, 53); });
  EXPECT_FALSE(FileExists(kSessionLogName)) << "the sysop's LOCAL game, or no configuration";

  // An error while the close writes the drop file back ends the session as an error, once.
  doorSession.startUp.configPath = "NODE3.CFG";
  doorSession.dropFile.kind = DropFileKind::DoorSys;
  doorSession.startUp.dropFilePath = "MISSING/DOOR.SYS";
  End([] { CloseDoor("N", EndReason::Quit); });
  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(" end=error\n"), std::string::npos) << log;
}

// The log's lock is the nodes' way of never mixing their lines: the door waits for it (a node
// appending its own line), and after 5 s gives up on the line rather than on its ending.
TEST_F(SessionLogTest, TheLineWaitsForTheLogsLockAndGivesUpAfterFiveSeconds) {
  ReplaceFileContents(kSessionLogName, "another node's line\n");
  const OwnedFd holderEnd(open(kSessionLogName, O_RDWR | O_CLOEXEC));
  const int holder = holderEnd.Get();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  const int64_t start = clock.LocalMillis();
  EXPECT_EQ(End([] { CloseDoor("N", EndReason::Quit); }), 0);
  EXPECT_EQ(clock.LocalMillis() - start, 5000);
  EXPECT_EQ(Log(), "another node's line\n");
  EXPECT_EQ(
      stderr_.rfind("tanglemat: session log: lock tanglemat.log: the lock was not had in 5 s\n"
                    "Lintel: ERROR #  24  in Line 15 ",
                    0),
      0u)
      << stderr_;
  EXPECT_EQ(ErrorLog().rfind("Lintel: ERROR #  24  in Line 15 ", 0), 0u);

  const int64_t freeAt = clock.LocalMillis() + 300;
  clock.inputReady = [&] {
    if (clock.LocalMillis() >= freeAt && lock.l_type != F_UNLCK) {
      lock.l_type = F_UNLCK;
      fcntl(holder, F_OFD_SETLK, &lock);
    }
    return false;
  };
  End([] { CloseDoor("N", EndReason::Quit); });
  EXPECT_GE(clock.LocalMillis() - freeAt, 0);
  EXPECT_LT(clock.LocalMillis() - freeAt, 200);
  EXPECT_NE(Log().find("another node's line\n2026-12-22 "), std::string::npos) << Log();
}

// The board waits for the door once the caller has gone: a hang-up during the lock's wait cuts
// it short, and a session that ended at a hang-up waits 25 ms at most. A line that missed the
// lock is not lost; it goes to standard error. A lock freed within those 25 ms (nodes whose
// callers left together) is taken.
TEST_F(SessionLogTest, AHangUpEndsTheWaitForTheLogsLock) {
  ReplaceFileContents(kSessionLogName, "another node's line\n");
  const OwnedFd holderEnd(open(kSessionLogName, O_RDWR | O_CLOEXEC));
  const int holder = holderEnd.Get();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

  const int64_t hangUp = clock.LocalMillis() + 1000;
  line.HangUpAt(hangUp);
  EXPECT_EQ(End([] { CloseDoor("N", EndReason::Quit); }), 0);
  EXPECT_GE(clock.LocalMillis(), hangUp);
  EXPECT_LT(clock.LocalMillis() - hangUp, 100);
  const std::string gone =
      "tanglemat: session log: tanglemat.log is locked and the caller has gone: ";
  EXPECT_EQ(stderr_.rfind(gone, 0), 0u) << stderr_;
  EXPECT_NE(stderr_.find(" end=quit\n"), std::string::npos) << stderr_;

  const int64_t start = clock.LocalMillis();
  EXPECT_EQ(End([] { RaiseCarrierLost(); }), 0);
  EXPECT_EQ(clock.LocalMillis() - start, 25);
  EXPECT_NE(stderr_.find(gone), std::string::npos) << stderr_;
  EXPECT_NE(stderr_.find(" end=hang-up\n"), std::string::npos) << stderr_;
  EXPECT_EQ(Log(), "another node's line\n");
  EXPECT_EQ(ErrorLog(), "");

  const int64_t freeAt = clock.LocalMillis() + 10;
  clock.inputReady = [&] {
    if (clock.LocalMillis() >= freeAt && lock.l_type != F_UNLCK) {
      lock.l_type = F_UNLCK;
      fcntl(holder, F_OFD_SETLK, &lock);
    }
    return false;
  };
  EXPECT_EQ(End([] { RaiseCarrierLost(); }), 0);
  EXPECT_LE(clock.LocalMillis() - freeAt, 15) << "within the 25 ms";
  EXPECT_NE(Log().find("another node's line\n2026-12-22 "), std::string::npos) << Log();
  EXPECT_NE(Log().find(" end=hang-up\n"), std::string::npos) << Log();
  EXPECT_EQ(stderr_, "");
}

}  // namespace
