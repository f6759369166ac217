/*
 * Leads a caller through the questions for a new wrestler and stores the answers as one record.
 * The record is built up in memory and written only after the last answer, so no half-filled one
 * reaches the player file. The numbered questions on object, script and times repeat until the
 * answer is in range, while the texts and the alignment are taken as given. At the end the shared
 * matchState is told which record and owner the caller has.
 */
#include "game/creation.h"

#include <array>
#include <string>

#include "door/display.h"
#include "door/session.h"
#include "game/game_io.h"
#include "game/match_state.h"
#include "game/player_file.h"
#include "game/wrestler_record.h"
#include "platform/number_text.h"

namespace {

// The record's text fields the caller types (player.dat's widths): the question takes no more.
constexpr int16_t kWrestlerNameWidth = 50;
// Used both as the limit on typing and as the stored width, so that nothing typed is lost in
// padding.
constexpr int16_t kTauntWidth = 30;

// Shown only: the record keeps just the number chosen, so a percentage changed here alters the
// screen and not what is stored. A row added or removed needs the upper limit in AskObject changed
// too.
const char* const kObjectRows[] = {
    " [^1^] Brass Knuckle          90%                        2",
    " [^2^] Powder                 80%                        3",
    " [^3^] Chair                  20%                        9",
    " [^4^] Acid                   10%                       10",
    " [^5^] Club                   70%                        4",
    " [^6^] Chain                  60%                        5",
};

const char* const kScriptExplanation[] = {
    "        Next you will begin your 'script' commands.  When you're not Online,",
    " Your scripts will will be playing your character against an online opponent!",
    " First you will be asked to input the moves you want to make, when you want",
    " to rest and when you want to use your 'illegal object'.",
};

// The row's number is what goes into the script, so the ten rows have to agree with the range 1 to
// 10 tested in AskScript.
const char* const kMoveRows[] = {
    " [^1^] Tasmanian Toe Hold       90%                            2",
    " [^2^] Jaw Jacker               80%                            3",
    " [^3^] Clothes Line             70%                            4",
    " [^4^] Drop Kick                60%                            5",
    " [^5^] Atomic Pile Driver       50%                            6",
    " [^6^] Jump off Top Rope        40%                            7",
    " [^7^] Camel                    30%                            8",
    " [^8^] Sleeper                  20%                            9",
    " [^9^] Full Nelson              10%                           10",
    " [^10^] Leg Lock               100%                            1",
};

// Indexed by the script's slot, so there must be at least as many prompts as the script has moves.
const char* const kMovePrompts[] = {
    "Enter 1st Move You Want To Make :", "Enter 2nd Move You Want To Make :",
    "Enter 3rd Move You Want To Make :", "Enter 4th Move You Want To Make :",
    "Enter 5th Move You Want To Make :", "Enter 6th Move You Want To Make :",
    "Enter 7th Move You Want To Make :", "Enter 8th Move You Want To Make :",
    "Enter 9th Move You Want To Make :", "Enter 10th Move You Want To Make :",
};

// Range tests are made on the typed value before it is rounded for storing.
bool InRange(double value, double low, double high) {
  // Both ends belong to the range. Because the test comes before the rounding, 6.4 is refused for
  // a range up to 6, although it would round to 6.
  return value >= low && value <= high;
}

int16_t AskObject() {
  ClearScreen(0);
  // The screen is cleared once, before the loop, so after a wrong key the list is shown again
  // without clearing.
  for (;;) {
    ShowLine("Please Select an 'illegal object' to use in the ring...", 12);
    NewLines(1);
    ShowLine("        Object           Probability of Hit           Damage", 14);
    ShowLine(std::string(76, '-'), 8);
    NewLines(1);
    for (const char* row : kObjectRows) ShowLine(row, 3);
    NewLines(1);
    const std::string answer = AskKey();
    if (InRange(NumericValue(answer), 1, 6)) return Int16Value(answer);
  }
}

// All ten moves are needed, and one wrong answer starts the script over. An 11 at the third prompt
// ends the inner loop, the screen is drawn anew and the first move is asked again; the earlier
// answers are then overwritten.
std::array<int16_t, 10> AskScript() {
  std::array<int16_t, 10> script{};
  for (;;) {
    ClearScreen(0);
    for (const char* line : kScriptExplanation) ShowLine(line, 3);
    NewLines(1);
    ShowLine("     Move                     Percent to Connect           Damage Points", 12);
    for (const char* row : kMoveRows) ShowLine(row, 3);
    NewLines(1);
    bool complete = true;
    for (size_t k = 0; k < script.size() && complete; ++k) {
      // Each prompt goes to the same row, below the table, so the moves stay in view while all ten
      // are asked.
      Show(kMovePrompts[k], {.fg = 12, .row = 19, .col = 1, .newline = true, .codes = true});
      const std::string answer = AskLine();
      complete = InRange(NumericValue(answer), 1, 10);
      if (complete) script[k] = Int16Value(answer);
    }
    if (complete) return script;
  }
}

// Clears the screen before each try, where AskRestTime does so only before the first.
int16_t AskObjectTime() {
  for (;;) {
    ClearScreen(0);
    ShowLine("Using a Number from 1 to 80, at what time do you want to use your Illegal", 3);
    ShowLine("Object :", 3, 0);
    const std::string answer = AskLine();
    if (InRange(NumericValue(answer), 1, 80)) return Int16Value(answer);
  }
}

int16_t AskRestTime() {
  ClearScreen(0);
  for (;;) {
    ShowLine("Using a Number from 1 to 80, at what time do you want to jump out of the", 3);
    ShowLine("ring and rest :", 3, 0);
    const std::string answer = AskLine();
    if (InRange(NumericValue(answer), 1, 80)) return Int16Value(answer);
  }
}

}  // namespace

void CreateWrestler() {
  // Not set back on return; the text stands until other code changes it.
  doorSession.node.activity = "creating a wrestler";
  NewLines(2);
  WrestlerRecord r;
  // Text fields are blank-padded (the owner's name cut) to their widths as the file stores them.
  r.OwnerName = FixedField(WrestlerOwner(callerInfo), 30);

  ClearScreen(0);
  ShowLine(" What do you want to call Yourself? ", 12, 0);
  r.WrestlerName = FixedField(AskLine(kWrestlerNameWidth), kWrestlerNameWidth);

  ClearScreen(0);
  // A new record's counters are "0" without the number-text blank.
  r.Wins = r.Losses = r.Score = FixedField("0", 4);

  // These numbers are stored as they are, and 1 and 2 are the only alignments CrowdReaction
  // answers to.
  ShowLine(" [1] Evil", 14);
  ShowLine(" [2] Good", 14);
  NewLines(1);
  ShowLine(" Indicate the NUMBER of the alignment you wish to have: ", 9, 0);
  // Unchecked, but held to the 16 bits of its field: beyond them it keeps the nearest end.
  r.Alignment = Int16Value(AskLine());

  ClearScreen(0);
  ShowLine("In 30 letters or less, indicate what you wish to say to the crowd :", 11);
  r.CrowdTaunt = FixedField(AskLine(kTauntWidth), kTauntWidth);
  ShowLine("In 30 letters or less, indicate what you wish to say to your opponent :", 11);
  r.OpponentTaunt = FixedField(AskLine(kTauntWidth), kTauntWidth);

  r.IllegalObject = AskObject();
  r.MoveScript = AskScript();
  r.ObjectTime = AskObjectTime();
  r.RestTime = AskRestTime();

  ClearScreen(0);
  // Another node of the same user may have stored a wrestler meanwhile: then that one is his.
  matchState.CallerRecordNumber = AppendOwnRecord(r);
  // Taken from the record and not from callerInfo, so it is cut to 30 characters just as the
  // stored name is; the padding blanks come off.
  matchState.CallerOwner = TrimRight(r.OwnerName);
}
