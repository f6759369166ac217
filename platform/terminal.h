#pragma once
// The sysop's side of the machine: a renderer that draws the local console on a real terminal,
// the local keyboard, and the host's command interpreter. Each has a real implementation (the
// only file that includes curses) and test doubles in tests/support.
#include <memory>
#include <string>

#include "platform/local_console.h"

class ConsoleRenderer {
 public:
  virtual ~ConsoleRenderer() = default;
  // Draws what changed since the last call (CP437 shown as Unicode) and sounds pending beeps.
  virtual void Present(LocalConsole& console) = 0;
  // Around the sysop's shell: give the terminal back, then take it again and redraw.
  virtual void Suspend() = 0;
  virtual void Resume(LocalConsole& console) = 0;
};

// Key codes: a character 1..255, or an extended PC key as scan code * 256 (Up 0x4800,
// Down 0x5000, Left 0x4B00, Right 0x4D00, Home 0x4700, F3 0x3D00 .. F10 0x4400, Alt-X 0x2D00,
// Alt-N 0x3100). Escape is 27, Backspace 8, Enter 13.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual int ReadKey() = 0;       // 0 when no key waits; never blocks
  virtual int PollFd() const = 0;  // descriptor to wait on, -1 when there is none
  // The keyboard's terminal has gone away (its window closed, the pty's other side hung up).
  virtual bool HungUp() const { return false; }
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Runs the interactive command interpreter on the sysop's terminal until it exits.
  virtual void Run() = 0;
};

// A renderer that draws nothing (no terminal: standard output not a tty, CI).
class NullRenderer final : public ConsoleRenderer {
 public:
  void Present(LocalConsole& console) override { console.MarkDrawn(); }
  void Suspend() override {}
  void Resume(LocalConsole& console) override { console.MarkDrawn(); }
};

class NoKeyboard final : public Keyboard {
 public:
  int ReadKey() override { return 0; }
  int PollFd() const override { return -1; }
};

// The real sysop terminal: curses on the named terminal device, or on standard input/output
// when the device is empty. Returns null when it cannot be opened.
struct SysopTerminal {
  std::unique_ptr<ConsoleRenderer> renderer;
  std::unique_ptr<Keyboard> keyboard;
  std::unique_ptr<Shell> shell;
  std::string failure;  // why it could not be opened, in words; empty when it was
};
SysopTerminal OpenSysopTerminal(const std::string& device);
// The terminal device at path is the one open at fd (the same st_rdev): a console named by
// path on the caller's own line would show the caller the console and take his keys for the
// sysop's.
bool IsDeviceOf(const std::string& path, int fd);
// A shell that runs $SHELL (else /bin/sh) with no terminal handling, for runs without curses.
std::unique_ptr<Shell> MakePlainShell();
