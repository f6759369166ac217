#pragma once
// Every kit and game test starts here: fresh records, fake services, a fresh temporary
// directory as the current directory.
#include <gtest/gtest.h>

#include <string>

#include "door/services.h"
#include "door/session.h"
#include "tests/support/fake_line.h"
#include "tests/support/fakes.h"

class DoorTest : public ::testing::Test {
 protected:
  DoorTest();
  ~DoorTest() override;

  // A remote caller on the fake line: localMode 0, local display on, the port open.
  void RemoteCaller(bool ansi, bool colour);
  // A command-line local session's flags (localMode 1, display, ANSI and colour on).
  void LocalSession();
  // The caller's bytes so far, taken.
  std::string Sent() { return line.TakeSent(); }
  // Rows of the local console, trailing blanks removed, joined by "\n" (rows first..last).
  std::string Screen(int first = 1, int last = 23) const;
  std::string Row(int row) const;
  // The door's own signal handling, as DoorMain installs it (for a test run in a child).
  static void InstallDoorSignals();
  // Runs f as main runs the door (inside RunDoor, so a hang-up takes its ending), expecting the
  // door to end; returns the exit code, or -1 if it did not end.
  template <typename F>
  int ExpectExit(F&& f);

  FakeClock clock;
  LocalConsole console;
  CountingRenderer renderer;
  FakeKeyboard keyboard{clock};
  FakeLine line{clock};
  FakeShell shell;
  std::string tempDir;

 private:
  std::string oldDir_;
};

#include "door/door_exit.h"
#include "door/run_door.h"

template <typename F>
int DoorTest::ExpectExit(F&& f) {
  bool ended = true;
  const int code = RunDoor([&] {
    f();
    ended = false;
  });
  if (ended) return code;
  ADD_FAILURE() << "the door did not end";
  return -1;
}

// Makes control bytes readable in failure messages: ESC as "\e", CR "\r", LF "\n".
std::string Visible(const std::string& bytes);
std::string Esc(const std::string& afterEsc);  // "\x1b" + afterEsc
