/*
 * Runs one match from the introductions to the recorded result. StartMatch, for an opponent in
 * player.dat, and StartCardMatch, for a circuit card, fill in the opponent's part of matchState
 * and go through Wrestle, which plays the bout with PlayBout and then records it. PlayBout
 * alternates CallerTurn and OpponentTurn until one of them reports Decided. Strengths, names and
 * the script position are shared through matchState, while SideRecord supplies the wrestlers'
 * records.
 */
#include "game/match.h"

#include <optional>
#include <string>

#include "door/display.h"
#include "door/prompts.h"
#include "door/session.h"
#include "game/bout_recording.h"
#include "game/game_io.h"
#include "game/match_engine.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "platform/number_text.h"

// An installed feed comes first, so a replay sees the wrestlers as the bout began; then the
// circuit card, which has no record in player.dat. Otherwise owner and name find the record, and
// the number alone decides when either is still empty or nothing matches.
WrestlerRecord SideRecord(Side side) {
  if (const MatchFeed* feed = InstalledMatchFeed()) {
    return side == Side::Caller ? feed->caller : feed->opponent;
  }
  MatchState& m = matchState;
  if (side == Side::Opponent && m.OpponentCard) return *m.OpponentCard;
  const bool caller = side == Side::Caller;
  // A reference, not a copy, so that ReadWrestler can put the new number into matchState when the
  // record has moved.
  int32_t& number = caller ? m.CallerRecordNumber : m.OpponentRecordNumber;
  const std::string& owner = caller ? m.CallerOwner : m.OpponentOwner;
  const std::string& name = caller ? m.CallerName : m.OpponentName;
  if (!owner.empty() && !name.empty()) {
    if (std::optional<WrestlerRecord> now = ReadWrestler(number, owner, name)) return *now;
  }
  return ReadRecord(number);
}

namespace {

const std::string kRule(77, '-');

const char* const kMenuLines[7] = {
    " [}1}] `Tasmanian Toe Hold`     [}2}] `Jaw Jacker`",
    " [}3}] `Clothes Line`           [}4}] `Drop Kick`",
    " [}5}] `Atomic Pile Driver`     [}6}] `Jump Off Top Rope`",
    " [}7}] `Camel`                  [}8}] `Sleeper`",
    " [}9}] `Full Nelson`            [}10}] `Leg Lock`",
    " [}11}] `Rest`                  [}12}] `Use Illegal Weapon`",
    " [}13}] `Quit Back to Main Menu`",
};

constexpr int16_t kStrengthColumn = 52;

void WriteAt(std::string_view text, int16_t colour, int16_t row, int16_t col) {
  Show(text, {.fg = colour, .row = row, .col = col, .codes = true});
}

void StrengthLabel(int16_t row, const std::string& name) {
  WriteAt(name + " is at Strength Level ", 13, row, 1);
}

void StrengthNumber(int16_t row, int16_t strength) {
  // The old number is cleared first, or 5 written over 80 would read as 50.
  CLREOL(row, kStrengthColumn, 0);
  WriteAt(NumberText(strength), 15, row, kStrengthColumn);
}

std::string TauntLine(const std::string& name, const std::string& taunt) {
  return name + ":}" + FixedField(taunt, 30) + "}";
}

void Introduce(const std::string& name, Side side, const char* commentator) {
  MatchLine(1, "Announcer : }Here Comes " + name + "}", 8);
  MatchLine(2, commentator, 8);
  const WrestlerRecord record = SideRecord(side);
  MatchLine(3, TauntLine(name, record.CrowdTaunt), 8);
  if (record.Alignment == 1 || record.Alignment == 2) CrowdReaction(record.Alignment);
  MatchContinue();
  // The crowd's words reach down to row 22, so they must go before the next introduction or the
  // match screen is drawn.
  ClearScreen(0);
}

void DrawMatchScreen() {
  const MatchState& m = matchState;
  MatchLine(1, "Announcer :", 8);
  MatchLine(2, "Commentator :", 8);
  NewLines(1);
  MatchLine(4, TauntLine(m.CallerName, SideRecord(Side::Caller).OpponentTaunt), 5);
  MatchLine(5, TauntLine(m.OpponentName, SideRecord(Side::Opponent).OpponentTaunt), 5);
  MatchLine(6, kRule, 8);
  MatchLine(7, " Move Selections : ", 3);
  for (int16_t i = 0; i < 7; ++i) MatchLine(static_cast<int16_t>(8 + i), kMenuLines[i], 8);
  MatchLine(15, kRule, 8);
  // Rows 17 to 20 are shared with the turns: CallerTurn and OpponentTurn rewrite the numbers on 17
  // and 19, and ResolveMove cuts the bars on 18 and 20.
  StrengthLabel(17, m.CallerName);
  StrengthNumber(17, m.CallerStrength);
  WriteAt(m.CallerStrengthBar, 12, 18, 1);
  StrengthLabel(19, m.OpponentName);
  StrengthNumber(19, m.OpponentStrength);
  WriteAt(m.OpponentStrengthBar, 12, 20, 1);
}

// The answer as a menu number: only the exact texts "1" to "13" count (" 1", "01" do not).
int MenuChoice(const std::string& answer) {
  for (int n = 1; n <= 13; ++n) {
    if (answer == std::to_string(n)) return n;
  }
  return 0;
}

}  // namespace

void MatchLine(int16_t row, std::string_view text, int16_t colour) {
  Show(text, {.fg = colour, .row = row, .col = 1, .newline = true, .codes = true});
}

void ClearNarration() {
  CLREOL(1, 1, 0);
  CLREOL(2, 1, 0);
}

TurnOutcome CallerTurn() {
  MatchState& m = matchState;
  int choice = 0;
  // An unusable answer is noted as 0 and the prompt is drawn again, so it costs the caller no
  // turn.
  while (choice == 0) {
    StrengthLabel(17, m.CallerName);
    StrengthNumber(17, m.CallerStrength);
    StrengthLabel(19, m.OpponentName);
    // The prompt takes 21 characters from column 1, so the previous answer began at column 22.
    CLREOL(16, 22, 0);
    WriteAt("Please Select Move : ", 11, 16, 1);
    const std::string answer = MoveAnswer();
    // Cleared only after the answer, so the last narration stays readable while the caller
    // chooses.
    ClearNarration();
    choice = MenuChoice(answer);
    NoteChoice(choice);
  }
  switch (choice) {
    case 11:
      return CallerRest();
    case 12:
      return CallerUseObject(SideRecord(Side::Caller));
    case 13:
      // Quitting goes through the pin like a lost match: PlayBout leaves its loop with the
      // caller's strength at 0.
      m.CallerStrength = 0;
      return TurnOutcome::Decided;
    // Only 1 to 10 arrive here, the range ResolveMove takes.
    default:
      return ResolveMove(Side::Caller, choice);
  }
}

TurnOutcome OpponentTurn() {
  MatchState& m = matchState;
  StrengthNumber(19, m.OpponentStrength);
  ClearNarration();
  const WrestlerRecord opponent = SideRecord(Side::Opponent);
  ScriptedRestCheck(opponent);
  if (ScriptedObjectCheck(opponent) == TurnOutcome::Decided) return TurnOutcome::Decided;
  // Keeps the subscript below within 0 to 9.
  if (m.ScriptIndex < 1 || m.ScriptIndex > 10) m.ScriptIndex = 1;
  const int16_t move = opponent.MoveScript[static_cast<size_t>(m.ScriptIndex - 1)];
  // A script entry outside 1 to 10 makes no move, yet the script still advances.
  if (move >= 1 && move <= 10 && ResolveMove(Side::Opponent, move) == TurnOutcome::Decided) {
    return TurnOutcome::Decided;
  }
  // Entry 3 is followed by 4, and entry 10 by 1 again.
  m.ScriptIndex = static_cast<int16_t>(m.ScriptIndex % 10 + 1);
  // ResolveMove tests only the defender's strength, so the opponent's own is tested here.
  if (m.CallerStrength < 1 || m.OpponentStrength < 1) return TurnOutcome::Decided;
  return TurnOutcome::TurnUsed;
}

namespace {

// Names and owners must be in matchState before PlayBout, because SideRecord looks records up by
// them and the screens print the names.
BoutRecord Wrestle(const WrestlerRecord& theirs) {
  MatchState& m = matchState;
  const WrestlerRecord mine = ReadRecord(m.CallerRecordNumber);
  m.OpponentName = TrimRight(theirs.WrestlerName);
  m.OpponentOwner = TrimRight(theirs.OwnerName);
  m.CallerName = TrimRight(mine.WrestlerName);
  m.CallerOwner = TrimRight(mine.OwnerName);
  doorSession.node.activity = "match against " + m.OpponentName;
  ContinuePrompt();
  ClearScreen(0);
  // Takes both records as they stand before the first turn; the result is kept for the log entry
  // after the bout.
  const BoutStart start = StartBout(mine, theirs);
  PlayBout();
  return RecordTheMatch(start);
}

}  // namespace

void StartMatch(double typedValue) {
  MatchState& m = matchState;
  // Halves round to the even number, so 2.5 means record 2 and 3.5 means record 4.
  m.OpponentRecordNumber = ClampInt32(RoundHalfEven(typedValue));
  m.OpponentHome.clear();
  // A card left over would be returned by SideRecord in place of the opponent typed.
  m.OpponentCard.reset();
  Wrestle(ReadRecord(m.OpponentRecordNumber));
}

BoutRecord StartCardMatch(const WrestlerRecord& card, const std::string& home) {
  MatchState& m = matchState;
  m.OpponentRecordNumber = 0;
  m.OpponentHome = home;
  // Must be set before Wrestle, as SideRecord would otherwise try to read record 0.
  m.OpponentCard = card;
  BoutRecord bout = Wrestle(card);
  m.OpponentHome.clear();
  m.OpponentCard.reset();
  return bout;
}

BoutRecord RecordTheMatch(const BoutStart& start) {
  RecordPinfall();  // player.dat first: a fault of the bout log never costs the result
  return LogBout(start);
}

void PlayBout() {
  const MatchState& m = matchState;
  Introduce(m.CallerName, Side::Caller, "Commentator : } Man is he UGLY! }");
  Introduce(m.OpponentName, Side::Opponent, "Commentator : } Man is he HUGE! }");
  DrawMatchScreen();

  // The caller always moves first; a refused rest or object leaves the turn with him.
  for (;;) {
    const TurnOutcome caller = CallerTurn();
    if (caller == TurnOutcome::Decided) break;
    if (caller == TurnOutcome::TurnNotUsed) continue;
    if (OpponentTurn() == TurnOutcome::Decided) break;
  }
  // Screens only: Wrestle records the result afterwards, so a replay can run this method without
  // storing one.
  PinfallScreens();
}
