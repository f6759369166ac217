/*
 * Lists the newest bouts of the log as a table and replays one of them, either as text or on the
 * sysop's terminal. Both commands copy what they need out of the log first and then work from the
 * copies. A replay runs the ordinary bout code against a temporary console that stands in for the
 * door's services, and a callback at each wait shows the screen and decides whether to go on. The
 * commands return 0 on success and 1 after writing a message to err.
 */
#include "game/bout_commands.h"

#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <vector>

#include "door/services.h"
#include "door/session.h"
#include "game/bout_log.h"
#include "game/replay.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "platform/terminal.h"

namespace {

constexpr int kEscape = 27;

std::string WhenText(int64_t localMillis) {
  const LocalTime t = BreakDown(localMillis);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute);
  return text;
}

// The padding is done while a character is still one byte; after the conversion to UTF-8 a byte
// count would no longer match the screen columns.
std::string Column(const std::string& cp437, size_t width) {
  return Cp437ToUtf8(FixedField(cp437, width));
}

// Counts only records that decode, as the listing does, so both give a bout the same number. The
// search is not limited to the bouts listed: number 25 is found if the log holds that many.
std::optional<BoutRecord> NewestBout(int number) {
  std::optional<BoutRecord> found;
  int at = 0;
  ForEachBoutNewestFirst(INT32_MAX, [&](const BoutRecord& bout) {
    if (++at < number) return true;
    found = bout;
    return false;
  });
  return found;
}

// The console of a replay outside any session: nothing goes to a line.
struct ReplayConsole {
  LocalConsole console;
  SystemClock clock;
  // The member initializers run before the constructor's body, so these copies hold the state from
  // before the replay.
  DoorServices saved = Services();
  TerminalMode savedMode = doorSession.terminal;
  ReplayConsole() {
    Services().console = &console;
    // A clock that is already installed stays in use; the own one only fills a gap.
    if (Services().clock == nullptr) Services().clock = &clock;
    Services().line = nullptr;
    TerminalMode& t = doorSession.terminal;
    t.localMode = 1;
    t.localDisplay = -1;
    t.ansiMode = -1;
    t.colourMode = -1;
  }
  // The old services return before the members are destroyed, so no pointer to this console or
  // clock is left behind.
  ~ReplayConsole() {
    Services() = saved;
    doorSession.terminal = savedMode;
  }
  // The services point into this object, so it must stay where it was built, and a second copy
  // would restore the saved state twice.
  ReplayConsole(const ReplayConsole&) = delete;
  ReplayConsole& operator=(const ReplayConsole&) = delete;
};

std::string ScreenText(const LocalConsole& console) {
  std::string text;
  for (int row = 1; row <= 23; ++row) text += Cp437ToUtf8(TrimRight(console.RowText(row))) + "\n";
  return text;
}

// Every screen the bout shows at a wait, once, with an empty line after it.
int ReplayPlain(const BoutRecord& bout, std::ostream& out) {
  const ReplayConsole scope;
  std::string last;
  ReplayBout(bout, [&](int) {
    std::string screen = ScreenText(scope.console);
    // Only neighbouring repeats are dropped: screens A, A, B, A come out as A, B, A. The wait's
    // length is ignored, so the text is written without pauses.
    if (screen != last) out << screen << "\n";
    last = std::move(screen);
    return true;
  });
  return 0;
}

// On the sysop's terminal at the live pace: a key goes faster, Escape leaves.
int ReplayOnTerminal(const BoutRecord& bout, std::ostream& err) {
  // The terminal is opened before the services are replaced, so a failure here returns with
  // nothing to undo.
  SysopTerminal terminal = OpenSysopTerminal("");
  if (!terminal.renderer) {
    err << "tanglemat: --replay needs a terminal (" << terminal.failure
        << "); --plain writes it as text\n";
    return 1;
  }
  ReplayConsole scope;
  Keyboard& keys = *terminal.keyboard;
  ReplayBout(bout, [&](int seconds) {
    terminal.renderer->Present(scope.console);
    // A fixed deadline keeps the pace: a wake-up before it leads to another wait for just the time
    // left. The 64-bit factor keeps the product from overflowing an int.
    const int64_t until = TheClock().LocalMillis() + int64_t{seconds} * 1000;
    for (;;) {
      // The first key ends this wait: Escape returns false and stops the replay, another key moves
      // on to the next screen at once.
      for (int key = keys.ReadKey(); key != 0; key = keys.ReadKey()) return key != kEscape;
      if (keys.HungUp()) return false;
      const int64_t left = until - TheClock().LocalMillis();
      if (left <= 0) return true;
      const std::array<int, 1> fds{keys.PollFd()};
      // Without a descriptor to watch, the span is empty and the call waits on time alone.
      TheClock().WaitReadable(fds[0] >= 0 ? std::span<const int>(fds) : std::span<const int>(),
                              left);
    }
  });
  return 0;
}

}  // namespace

int ListBouts(std::ostream& out, std::ostream& err) {
  try {
    // Collecting the bouts first means that the log is no longer locked while the table is
    // written, and that a read fault leaves no half-written table.
    std::vector<BoutRecord> bouts;
    ForEachBoutNewestFirst(kBoutsListed, [&](const BoutRecord& bout) {
      bouts.push_back(bout);
      return true;
    });
    if (bouts.empty()) {
      out << "No bout is in " << kBoutLogName << ".\n";
      return 0;
    }
    out << "Bout  When              Node  Caller's wrestler (owner)       "
           "Opponent (owner)                Won by  Strengths\n";
    int number = 0;
    for (const BoutRecord& b : bouts) {
      char head[40];
      std::snprintf(head, sizeof head, "%4d  %s  %4d  ", ++number, WhenText(b.localMillis).c_str(),
                    b.node);
      const std::string winner = b.winner == BoutWinner::Caller     ? "caller"
                                 : b.winner == BoutWinner::Opponent ? "opponent"
                                                                    : "nobody";
      char tail[40];
      std::snprintf(tail, sizeof tail, "  %-8s%4d %4d%s", winner.c_str(), b.callerStrength,
                    b.opponentStrength, b.replayable ? "" : "  (no replay)");
      // A wrestler of another board by his owner there: "(FRED@21:1/202)".
      const auto who = [](const WrestlerRecord& r, const std::string& owner,
                          const std::string& home) {
        return TrimRight(r.WrestlerName) + " (" + owner + (home.empty() ? "" : "@" + home) + ")";
      };
      out << head << Column(who(b.caller, b.callerOwner, b.callerHome), 30) << "  "
          << Column(who(b.opponent, b.opponentOwner, b.opponentHome), 30) << tail << "\n";
    }
    return 0;
  } catch (const FileFault& fault) {
    err << "tanglemat: " << fault.what() << "\n";
    return 1;
  }
}

int ReplayBoutCommand(const std::string& number, bool plain, std::ostream& out, std::ostream& err) {
  std::optional<BoutRecord> bout;
  try {
    bout = NewestBout(static_cast<int>(NumericValue(number)));
  } catch (const FileFault& fault) {
    err << "tanglemat: " << fault.what() << "\n";
    return 1;
  }
  if (!bout) {
    err << "tanglemat: there is no bout " << number << " in " << kBoutLogName
        << " (tanglemat --bouts lists them)\n";
    return 1;
  }
  if (!bout->replayable) {
    err << "tanglemat: bout " << number << " was too long for its record and cannot be replayed\n";
    return 1;
  }
  // The log is closed again by now, so nodes can append bouts during a long replay.
  return plain ? ReplayPlain(*bout, out) : ReplayOnTerminal(*bout, err);
}
