/*
 * Builds the world a door test runs in and takes it down again. The constructor resets the session
 * and carrier state, installs the fakes as the door's services and moves into a new temporary
 * directory; the destructor undoes this. A test then picks RemoteCaller or LocalSession to set the
 * terminal flags, and reads results through Row and Screen.
 */
#include "tests/support/door_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/number_text.h"
#include "serial/hangup_signals.h"
#include "serial/serial_line.h"

DoorTest::DoorTest() {
  ResetDoorState();
  ArmCarrierSignal(false);
  ClearCarrierDrop();
  DoorServices& s = InstallServices({clock, console, renderer, keyboard, line, &shell});
  s.sysopKeyboard = true;  // the fake keyboard is the sysop's unless a test says otherwise
  // Lets the fake clock end a readable wait at once when a key or caller's byte is due, without
  // moving time.
  clock.inputReady = [this] { return keyboard.Ready() || line.Ready(); };

  char buffer[4096];
  oldDir_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
  std::string pattern = (std::filesystem::temp_directory_path() / "tanglemat-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
  tempDir = mkdtemp(pattern.data());
  if (chdir(tempDir.c_str()) != 0) ADD_FAILURE() << "cannot enter " << tempDir;
  doorSession.cursor.row = doorSession.cursor.col = 1;
}

DoorTest::~DoorTest() {
  if (chdir(oldDir_.c_str()) != 0) {
  }
  std::error_code ignored;
  // Runs after leaving the directory; the error_code form reports failure without throwing from a
  // destructor.
  std::filesystem::remove_all(tempDir, ignored);
  // The services are members of this fixture and die after this body, so the shared record must
  // not keep pointing at them.
  Services() = DoorServices{};
  ArmCarrierSignal(false);
  ClearCarrierDrop();
}

void DoorTest::InstallDoorSignals() {
  InstallHangupSignals();
}

void DoorTest::RemoteCaller(bool ansi, bool colour) {
  doorSession.terminal.localMode = 0;
  doorSession.terminal.localDisplay = -1;
  doorSession.terminal.ansiMode = ansi ? -1 : 0;
  doorSession.terminal.colourMode = colour ? -1 : 0;
  int16_t inOut = 0;
  line.OpenPort(1, inOut, false);
  doorSession.port.open = true;
}

void DoorTest::LocalSession() {
  doorSession.terminal.localMode = 1;
  doorSession.terminal.localDisplay = -1;
  doorSession.terminal.ansiMode = -1;
  doorSession.terminal.colourMode = -1;
}

std::string DoorTest::Row(int row) const {
  return TrimRight(console.RowText(row));
}

std::string DoorTest::Screen(int first, int last) const {
  std::string out;
  for (int r = first; r <= last; ++r) {
    if (r > first) out += '\n';
    out += Row(r);
  }
  return out;
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 32) {
      out += "\\x" + std::to_string(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string Esc(const std::string& afterEsc) {
  return "\x1b" + afterEsc;
}
