/*
 * Shows a caller the circuit: its menu, the list of other boards' wrestlers, the match against one
 * of them and the standings. The number chosen from the list is a card's position, which the menu
 * hands on to the match to look up again. Choosing nothing, or a card that cannot be had, brings
 * the menu back, while a match fought ends it. File faults in reading cards, queueing a bout or
 * reading standings are logged here and do not reach the menu's caller.
 */
#include "game/circuit_play.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/display.h"
#include "door/prompts.h"
#include "door/report_error.h"
#include "door/session.h"
#include "game/bout_log.h"
#include "game/circuit_cards.h"
#include "game/circuit_config.h"
#include "game/circuit_queue.h"
#include "game/circuit_standings.h"
#include "game/game_io.h"
#include "game/match.h"
#include "game/match_state.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// As the local opponent list: the continue-or-exit prompt after this many lines.
constexpr int64_t kPerPage = 18;
// With the counters' 5, 5 and 6 columns and the blanks between, a row is 2 + 40 + 1 + 17 + 16 = 76
// columns, and the heading comes to the same.
constexpr size_t kNameWidth = 40, kHomeWidth = 17;

// A circuit fault costs the caller the circuit's screen, never the session.
void LogCircuitFault(const FileFault& fault) {
  LogError(fault.location != 0 ? fault.location : kLocationCircuit, fault.errorNumber);
}

// After a page's prompt: false when the caller left the list.
bool NextPage() {
  // The prompt leaves its answer in the session's lastInput; a small e counts as well. The screen
  // is cleared only when the caller goes on, so a list with a heading must draw it again.
  ContinueOrExitPrompt();
  if (UpperCase(doorSession.input.lastInput) == "E") return false;
  ClearScreen(0);
  return true;
}

// Counters are set to the right and never cut: -999 in 5 columns keeps one blank before it, but a
// longer number would push the row out of line.
std::string StandingLine(const CircuitStanding& c) {
  const auto right = [](int64_t value, size_t width) {
    const std::string text = PlainNumber(value);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  return "  " + FixedField(c.wrestler, kNameWidth) + " " + FixedField(c.home, kHomeWidth) +
         right(c.wins, 5) + right(c.losses, 5) + right(c.score, 6);
}

}  // namespace

bool InCircuit() {
  const CircuitConfigRead read = ReadCircuitConfig();
  static bool warned = false;
  // The warning is given once per process, though the configuration is read at every call. An
  // empty error means no circuit and is not logged.
  if (!read.config && !read.error.empty() && !warned) {
    warned = true;
    // An error that already begins with the configuration's name is logged as it is, so the name
    // does not appear twice.
    const bool named = read.error.rfind(kCircuitConfigName, 0) == 0;
    LogWarning((named ? "" : std::string(kCircuitConfigName) + " ") + read.error +
               "; the game shows no circuit");
  }
  return read.config.has_value();
}

CircuitOutcome CircuitMenu() {
  for (;;) {
    // Set on every turn of the loop, because the list and the standings put their own activity in
    // its place.
    doorSession.node.activity = "circuit menu";
    ClearScreen(0);
    ShowLine(std::string(33, ' ') + "THE CIRCUIT", 10);
    NewLines(1);
    ShowLine(" [^1^] Wrestle a Circuit Wrestler", 11);
    ShowLine(" [^2^] Circuit Standings", 11);
    ShowLine(" [^3^] Back to the Main Menu", 11);
    const std::string key = AskKey();
    if (key == "1") {
      const int64_t n = ChooseCircuitOpponent();
      if (n != 0 && WrestleCircuitCard(n)) return CircuitOutcome::Wrestled;
    } else if (key == "2") {
      ShowCircuitStandings();
    } else {
      // Any key but 1 and 2 leaves, not only 3.
      return CircuitOutcome::MainMenu;
    }
  }
}

int64_t ChooseCircuitOpponent() {
  doorSession.node.activity = "choosing a circuit wrestler";
  ResetMatch();
  ClearScreen(0);
  ShowLine(" Please Select The NUMBER of the Circuit Wrestler You Wish To Wrestle....", 11);
  NewLines(1);
  int64_t n = 0, count = 0;
  try {
    // A page is read and shown as the caller goes: the cards are never held whole.
    ForEachCircuitCard([&n](const HomeCards& home, const CircuitCard& card) {
      ++n;
      ShowLine(
          "[^" + NumberText(n) + "^]" + FixedField(card.record.WrestlerName, 50) + " " + home.home,
          3);
      // False ends the walk through the cards, so a caller who leaves after 18 causes no more to
      // be read.
      return n % kPerPage != 0 || NextPage();
    });
    // Counted apart from n, which stops where the caller left the list: with 40 cards and an exit
    // after the first page n is 18, yet 30 is still a good answer.
    count = CircuitCardCount();
  } catch (const FileFault& fault) {
    LogCircuitFault(fault);
    return 0;
  }
  if (count == 0) {
    ShowLine(" No circuit wrestlers yet: they come with the other boards' next files.", 3);
    ContinuePrompt();
    return 0;
  }
  ShowLine(" Enter the NUMBER of the Circuit Wrestler You Wish to Wrestle : ", 12, 0);
  const double typed = NumericValue(AskLine());
  // The range is checked before rounding: with 20 cards, 20.4 is refused, while 2.5 becomes 2 and
  // 3.5 becomes 4. As both limits are whole numbers, rounding cannot leave the range.
  if (typed < 1 || typed > static_cast<double>(count)) return 0;
  return RoundHalfEven(typed);
}

bool WrestleCircuitCard(int64_t n) {
  std::optional<std::pair<HomeCards, CircuitCard>> found;
  try {
    found = CircuitCardAt(n);
  } catch (const FileFault& fault) {
    LogCircuitFault(fault);
    return false;
  }
  if (!found) return false;
  // The card's own home comes first, and the home its cards are filed under stands in when that is
  // empty. The same address is shown in the match and names the board the bout is queued for.
  const std::string home = found->second.home.empty() ? found->first.home : found->second.home;
  const BoutRecord bout = StartCardMatch(found->second.record, home);
  try {
    QueueCircuitBout(home, bout);
  } catch (const FileFault& fault) {
    // The caller's result and the local bout stand; his home never hears of this one.
    LogCircuitFault(fault);
  }
  // True even when queueing failed, since a match was fought and the menu must report it as such.
  return true;
}

void ShowCircuitStandings() {
  doorSession.node.activity = "circuit standings";
  std::vector<CircuitStanding> standings;
  try {
    const CircuitConfigRead read = ReadCircuitConfig();
    if (!read.config) return;
    // Read in full before the screen is cleared, so a fault returns to the menu without a
    // half-drawn table.
    standings = ReadCircuitStandings(AddressText(read.config->address));
  } catch (const FileFault& fault) {
    LogCircuitFault(fault);
    return;
  }
  const auto heading = [] {
    ShowLine(std::string(31, ' ') + "CIRCUIT STANDINGS", 10);
    const std::string columns = "  " + FixedField("Wrestler", kNameWidth) + " " +
                                FixedField("Home", kHomeWidth) + " Wins Loss Score";
    ShowLine(columns, 14);
    ShowLine(" " + std::string(columns.size() - 1, '-'), 8);
  };
  ClearScreen(0);
  heading();
  int64_t shown = 0;
  for (const CircuitStanding& c : standings) {
    ShowLine(StandingLine(c), 3);
    // The second test avoids a prompt for an empty page: 18 rows get only the closing prompt, 19
    // get one after the 18th.
    if (++shown % kPerPage == 0 && shown < static_cast<int64_t>(standings.size())) {
      if (!NextPage()) return;
      heading();
    }
  }
  if (standings.empty()) ShowLine(" No circuit wrestlers yet.", 3);
  ContinuePrompt();
}
