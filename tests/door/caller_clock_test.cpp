// One clock times the caller's one stream of bytes: the line's UTF-8 decoding and the input's
// key parser both go by the door's clock, which the opening hands the line. Here the fake clock
// alone decides, through the input loop, where a character or a key sequence ends: the bytes
// reach a real line over a socket pair at the fake times the script gives.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/input.h"
#include "door/open_door.h"
#include "door/services.h"
#include "door/session.h"
#include "platform/cp437.h"
#include "platform/descriptors.h"
#include "platform/key_codes.h"
#include "serial/descriptor_line.h"
#include "serial/port_line.h"
#include "tests/support/caller_time.h"
#include "tests/support/door_fixture.h"
#include "tests/support/drop_file_text.h"

namespace {

// Bytes the caller's terminal sends, this long after the one before.
struct Typed {
  int64_t after;
  std::string bytes;
};

struct ClockCase {
  const char* name;
  std::vector<Typed> typed;
  std::string answer;
};

constexpr int64_t kUtf8Gap = Utf8Keys::kGapMillis;
constexpr int64_t kSequenceGap = CallerKeyParser::kSequenceGapMillis;

class CallerClockTest : public DoorTest {
 protected:
  CallerClockTest() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_.Reset(sv[0]);
    caller_.Reset(sv[1]);
    setting_ = "fd:" + std::to_string(sv[0]);
    std::ofstream(tempDir + "/door.cfg", std::ios::binary)
        << "DOOR.SYS\r\nNight Owl\r\nJane\r\nSysop\r\n";
    std::ofstream(tempDir + "/DOOR.SYS", std::ios::binary) << DoorSysText("COM2:", "JOE CALLER");
    Services().line = &port_;
    OpenDoor("door.cfg --charset=utf8");
    GiveCallerTime(clock);
  }
  ~CallerClockTest() override {
    Line().ClosePort();
    Services().line = &line;
    RestoreDescriptors();
  }

  // Each step's bytes reach the socket once the fake clock has passed its time; every wait of
  // the input stops there, as it would for the caller's byte.
  std::string Answer(const std::vector<Typed>& typed) {
    std::vector<std::pair<int64_t, std::string>> due;
    int64_t at = clock.LocalMillis();
    for (const Typed& t : typed) {
      at += t.after;
      due.emplace_back(at, t.bytes);
      clock.AddWake(at);
    }
    size_t next = 0;
    clock.inputReady = [&] {
      for (; next < due.size() && due[next].first <= clock.LocalMillis(); ++next) {
        const std::string& bytes = due[next].second;
        EXPECT_EQ(write(caller_.Get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
      }
      pollfd p{door_.Get(), POLLIN, 0};
      return poll(&p, 1, 0) == 1;
    };
    std::string answer = ReadInput({.timeout = 180, .echo = true});
    clock.inputReady = nullptr;
    return answer;
  }

 private:
  OwnedFd door_, caller_;
  std::string setting_;
  PortLine port_{{}, [this](const char* name) {
                   return std::string(name) == "TANGLEMAT_COM2" ? setting_.c_str() : nullptr;
                 }};
};

TEST_F(CallerClockTest, TheDoorsClockDecidesWhereACharacterAndAKeySequenceEnd) {
  const ClockCase cases[] = {
      {"an e-acute whose halves come within the gap", {{0, "\xC3"}, {kUtf8Gap, "\xA9\r"}}, "\x82"},
      {"an e-acute broken by the gap", {{0, "a\xC3"}, {kUtf8Gap + 1, "\xA9"}, {0, "b\r"}}, "ab"},
      {"a cursor key whose bytes come within the gap",
       {{0, "a\x1b"}, {kSequenceGap, "[A"}, {0, "b\r"}},
       "ab"},
      {"an Escape on its own, then text", {{0, "a\x1b"}, {kSequenceGap + 1, "[A\r"}}, "a[A"},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Answer(c.typed), c.answer);
  }
}

}  // namespace
