#pragma once
// The platform services the kit runs on. main installs the real ones; tests install doubles.
#include <functional>

#include "platform/clock.h"
#include "platform/local_console.h"
#include "platform/terminal.h"

class NodeMonitor;
class SerialLine;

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
  // Set by main to look at the caller's line once it is open (a console on that same terminal
  // is given up).
  std::function<void()> lineOpened;
  // The node's socket for the sysop's watchers (tanglemat --watch): fed with the screen at each
  // flush, served in every wait; its keys are sysop keys wherever the keyboard is. Null in a
  // door without one.
  NodeMonitor* monitor = nullptr;
};

DoorServices& Services();

// The platform's services, installed in one step by the executable, the test fixture and the
// benchmarks; the rest of the record (the console's hooks, the monitor, whose keyboard it is)
// starts cleared. Returns the record for those.
struct PlatformServices {
  Clock& clock;
  LocalConsole& console;
  ConsoleRenderer& renderer;
  Keyboard& keyboard;
  SerialLine& line;
  Shell* shell = nullptr;
};
DoorServices& InstallServices(const PlatformServices& platform);
Clock& TheClock();
LocalConsole& Console();
SerialLine& Line();

// A hang-up is known (a signal, or the line reports it) while the carrier watch is armed; looks
// at the line without reading from it.
bool LineHungUp();
// Both screens are brought up to date before the door waits for anything: what the caller's
// line holds is sent, then the sysop's console and the watchers are drawn.
void FlushScreens();
// The watchers' descriptor for a wait of its own (-1 when there is none), and what the wait
// does each time it wakes: every wait of the door watches it, so a watcher is answered within
// the wait (a question from --nodes, an attach, a key queued for the next input).
int WatchersFd();
void ServeWatchers();
// Waits (no spinning) until the caller's line, the keyboard or a watcher has input, or millis
// pass.
void WaitForInputOrDeadline(int64_t millis);
// Waits, serving the watchers, until done() answers true; a hang-up ends it at once and takes
// the carrier-lost ending. Reads nothing from the line.
void WaitForWatchers(const std::function<bool()>& done);
// The shared wait of whole seconds: screens flushed first, then 18 ticks a second. It reads
// nothing from the line (the watchers are served meanwhile); a hang-up ends it at once and is
// raised (RaiseCarrierLost).
void PauseSeconds(int seconds);
// A wait of up to millis that bytes on the caller's line end early; it reads none of them (the
// caller's line is watched, not read). Screens flushed first, the watchers served, a hang-up
// raised.
void PauseUntilLineInput(int64_t millis);
// The reopen's wait while the port is closed and the carrier signal disarmed: a hang-up the line
// still shows ends it early (true), and the carrier test after the opening deals with it.
bool PauseWhileReopening(int seconds);
// A wait of whole seconds that a key on the local keyboard (or a watcher's) ends early, and so
// does a hang-up; what comes after it decides the ending.
void PauseOrLocalKey(int seconds);
