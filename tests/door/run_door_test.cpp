#include "door/run_door.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "door/door_exit.h"
#include "door/drop_file_select.h"
#include "door/exit.h"
#include "platform/files.h"
#include "serial/serial_line.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"

namespace {

// A DOOR.SYS read at start-up, its lines ended by LF alone: a write-back ends them with CR LF.
class RunDoorTest : public DoorTest {
 protected:
  RunDoorTest() {
    std::string bytes = "COM1:\n19200\n\n1\n\nY\n\n\n\nJOHN SMITH\n";
    for (int n = 11; n <= 52; ++n) bytes += n == 19 ? "45\n" : "\n";
    std::ofstream("DOOR.SYS", std::ios::binary) << bytes;
    SelectAndReadDropFile("DOOR.SYS");
    GiveCallerTime(clock);
    RemoteCaller(true, true);
    ArmCarrierSignal(true);
    doorSession.board.bbsName = "Night Owl";
    doorSession.board.doorName = "Quillmoor's Tanglemat ";
  }
  static std::string DropFile() { return ReadWholeFile("DOOR.SYS").value_or("<missing>"); }
};

// The farewell's own output meets the dead line: the hang-up is raised there, and the ending
// runs once (no second farewell, no loop), writing the drop file back.
TEST_F(RunDoorTest, TheFarewellMeetingADeadLineEndsOnceTheCarrierLostWay) {
  line.line.HangUp();
  EXPECT_EQ(ExpectExit([] { CloseDoor("Y", EndReason::Quit); }), 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Row(10), "                   Carrier lost ... Loading Night Owl");
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
  EXPECT_NE(DropFile().find("JOHN SMITH\r\n"), std::string::npos) << "written back";
  EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
  EXPECT_FALSE(CarrierSignalArmed());
  EXPECT_FALSE(line.line.open);
}

// Whatever the game lets escape, of any type, ends as an error: logged in LINTEL.ERR, its cause
// on standard error, the drop file not written back, the session logged as an error.
TEST_F(RunDoorTest, AnyOtherExceptionTakesTheErrorPath) {
  const std::function<void()> bodies[] = {
      [] { throw std::runtime_error("the table ran out"); },
      [] { throw 42; },
      [] { throw std::bad_alloc(); },
  };
  const char* causes[] = {"unforeseen fault: the table ran out", "of an unknown kind",
                          "out of memory"};
  for (size_t i = 0; i < std::size(bodies); ++i) {
    SCOPED_TRACE(causes[i]);
    std::filesystem::remove("LINTEL.ERR");
    doorSession.sessionLog = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunDoor(bodies[i]), kErrorExitCode);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(causes[i]), std::string::npos);
    EXPECT_NE(ReadWholeFile("LINTEL.ERR")
                  .value_or("")
                  .find(i == 2 ? "#  7  in Line 130" : "#  5  in Line 130"),
              std::string::npos);
    EXPECT_EQ(DropFile().find('\r'), std::string::npos) << "not written back";
    EXPECT_EQ(doorSession.sessionLog.end, EndReason::Error);
  }
}

TEST_F(RunDoorTest, ABodyThatReturnsEndsWithCodeZeroAndNoEnding) {
  EXPECT_EQ(RunDoor([] {}), 0);
  EXPECT_EQ(Row(10), "");
  EXPECT_EQ(DropFile().find('\r'), std::string::npos) << "not written back";
  EXPECT_TRUE(line.line.open);
}

}  // namespace
