#include "game/main_menu.h"

#include <string>

#include "door/display.h"
#include "door/exit.h"
#include "door/file_display.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/circuit_play.h"
#include "game/game_io.h"
#include "game/match.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "platform/number_text.h"

namespace {

// The list stops for the continue-or-exit prompt after this many records, the caller's own
// included; "E" goes to the opponent prompt with the page still in view.
constexpr int32_t kOpponentsPerPage = 18;

// Read a page at a time: the file is never held whole, and no lock is held at the prompt.
void ListOpponents(int32_t count) {
  ForEachRecordWhile(count, kOpponentsPerPage, [](int32_t r, const WrestlerRecord& record) {
    if (r != matchState.CallerRecordNumber) {
      // The full 50-character name keeps the column lined up.
      ShowLine("[^" + NumberText(r) + "^]" + record.WrestlerName, 3);
    }
    if (r % kOpponentsPerPage != 0) return true;
    ContinueOrExitPrompt();
    if (UpperCase(doorSession.input.lastInput) == "E") return false;
    ClearScreen(0);
    return true;
  });
}

}  // namespace

void ScoreboardQuestion() {
  ClearScreen(0);
  ShowLine(" Do you want to see the Current Win / Loss Scoreboard (Y/N): ", 11, 0);
  if (UpperCase(AskKey()) == "Y") ShowScoreboards();
}

GameStep MainMenu() {
  matchState.CallerName = TrimRight(SideRecord(Side::Caller).WrestlerName);
  doorSession.node.activity = "main menu";
  ClearScreen(0);
  ShowLine(std::string(34, ' ') + "MAIN MENU", 10);
  NewLines(1);
  ShowLine(" [^1^] Instructions", 11);
  ShowLine(" [^2^] Wrestle!", 11);
  ShowLine(" [^3^] Quit to BBS", 11);
  const bool circuit = InCircuit();
  if (circuit) ShowLine(kCircuitMenuLine, 11);
  const std::string key = AskKey();
  if (circuit && key == "4") return GameStep::Circuit;
  if (key == "1") {
    doorSession.node.activity = "reading the instructions";
    ShowTextFile(doorSession.terminal.ansiMode != 0 ? "instruct.ans" : "instruct.asc", 0, 0);
    ContinuePrompt();
    return GameStep::MainMenu;
  }
  if (key == "3") {
    ClearScreen(0);
    // The farewell lines then take their plain form; the drop file still gets the caller's
    // terminal as it was.
    doorSession.terminal.writeBackAnsiMode = doorSession.terminal.ansiMode;
    doorSession.terminal.ansiMode = 0;
    CloseDoor("Y", EndReason::Quit);
  }
  return GameStep::ChooseOpponent;
}

bool AcceptableOpponent(double typed, int32_t count, int32_t ownRecord) {
  return typed >= 1 && typed <= count && RoundHalfEven(typed) != ownRecord;
}

double ChooseOpponent() {
  doorSession.node.activity = "choosing an opponent";
  for (;;) {
    ResetMatch();
    ClearScreen(0);
    ShowLine(" Please Select The NUMBER of the Opponent You Wish To Wrestle....", 11);
    NewLines(1);
    const int32_t count = RecordCount();
    ListOpponents(count);
    ShowLine(" Enter the NUMBER of the Opponent You Wish to Wrestle : ", 12, 0);
    const double typed = NumericValue(AskLine());
    if (AcceptableOpponent(typed, count, matchState.CallerRecordNumber)) return typed;
  }
}

void RunGame(GameStep step) {
  for (;;) {
    switch (step) {
      case GameStep::ScoreboardQuestion:
        ScoreboardQuestion();
        step = GameStep::MainMenu;
        break;
      case GameStep::MainMenu:
        step = MainMenu();
        break;
      case GameStep::ChooseOpponent:
        StartMatch(ChooseOpponent());
        step = GameStep::ScoreboardQuestion;
        break;
      case GameStep::Circuit:
        step = CircuitMenu() == CircuitOutcome::Wrestled ? GameStep::ScoreboardQuestion
                                                         : GameStep::MainMenu;
        break;
    }
  }
}
