#pragma once
// The platform services the kit runs on. main installs the real ones; tests install doubles.
#include <functional>

#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/terminal.h"
#include "serial/serial_line.h"

struct DoorServices {
  Clock* clock = nullptr;
  LocalConsole* console = nullptr;
  ConsoleRenderer* renderer = nullptr;
  Keyboard* keyboard = nullptr;
  SerialLine* line = nullptr;
  Shell* shell = nullptr;
  // The keyboard is known to be the sysop's (a LOCAL session, the terminal TANGLEMAT_CONSOLE
  // names, or the own terminal the sysop declared his). Otherwise it may be the caller's, and
  // the sysop's keys (shell, time, level, chat, put-out, toggles) must do nothing there.
  bool sysopKeyboard = false;
  // Set by main when the console could be drawn on the door's own terminal once the drop file
  // shows there is no caller on it (a local logon at the board's console).
  std::function<void()> attachLocalConsole;
};

DoorServices& Services();
Clock& TheClock();
LocalConsole& Console();
SerialLine& Line();

// A hang-up is known (a signal, or the line reports it) while the carrier watch is armed; looks
// at the line without reading from it.
bool LineHungUp();
// Both screens are brought up to date before the door waits for anything.
void FlushScreens();
// Waits (no spinning) until the caller's line or the keyboard has input, or millis pass.
void WaitForInputOrDeadline(int64_t millis);
// The shared wait of whole seconds: screens flushed first, then 18 ticks a second.
void PauseSeconds(int seconds);
// A wait of whole seconds that a key on the local keyboard ends early.
void PauseOrLocalKey(int seconds);
