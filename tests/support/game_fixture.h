#pragma once
// Game screens under test: the door fixture, fresh game state, and scripted keys that end the
// test (OutOfKeys) instead of hanging when a screen keeps asking.
#include <string>

#include "door/session.h"
#include "game/match_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"
#include "tests/support/guarded_keyboard.h"

// A caller with time to spare and the game's 15000-second keyboard time-out, so the session
// watch never ends a test on its own.
inline void PlentyOfTime(FakeClock& clock) {
  callerInfo.minutesAllowed = callerInfo.minutesLeft = 999;
  callerInfo.loginMinute = doorSession.timing.doorStartMinute = ClampInt16(MinuteOfDay(clock));
  doorSession.timing.lastKeySecond = SecondOfDay(clock);
  doorSession.timing.inactivitySeconds = 15000;
}

class GameTest : public DoorTest {
 protected:
  GameTest() {
    ResetGameState();
    Services().keyboard = &guarded;
    PlentyOfTime(clock);
  }
  // Keys for the answers, each line ended by Enter.
  void Answer(const std::string& text) { keyboard.Type(text + "\r"); }
  void Key(char key) { keyboard.Press(static_cast<unsigned char>(key)); }
  static std::string PlayerFile() { return ReadWholeFile("player.dat").value_or("<missing>"); }
  // How often text occurs in bytes.
  static int Count(const std::string& bytes, const std::string& text) {
    int n = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
    return n;
  }

  GuardedKeyboard guarded{keyboard, clock};
};
