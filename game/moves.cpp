/*
 * Resolves one of the ten moves for either side and narrates it. ResolveMove gets attacker and
 * defender from RolesOf, settles hit or miss with kMoveTable, and takes a hit's damage off the
 * defender's strength in matchState. It then picks two templates from kNarration, has Narrate put
 * the names in, and prints them on rows 1 and 2. The returned TurnOutcome tells the turn loop
 * whether the match is decided.
 */
#include <string>

#include "door/display.h"
#include "door/prompts.h"
#include "game/match_engine.h"
#include "game/match_feed.h"
#include "game/match_state.h"
#include "game/random_source.h"

namespace {

// Lines of one move: "$A" stands for the attacker's name, "$D" for the defender's. An
// opponent's line that is nullptr is the caller's line.
struct MoveNarration {
  // In each pair the first line goes to row 1 and the second to row 2.
  const char* hit[2];
  const char* miss[2];
  const char* opponentHit[2];
  const char* opponentMiss[2];
};

// Indexed by move number, so entry 0 is an empty filler. Move 10 has no miss lines at all, which
// requires its hitBelow in kMoveTable to stay above 10: a miss would hand Narrate a null pattern.
const MoveNarration kNarration[11] = {
    {},
    {{"Announcer : $A puts his Opponent in a Tasmanian Toe Hold!",
      "Commentator : $D Will have to get a new pair of shoes!"},
     {"Announcer : $A MISSES with his Toe Hold.",
      "Commentator : $D got lucky this time Mean Tolver!"},
     {},
     {}},
    {{"Announcer : $A really jacked his jaws!", "Commentator : $D is gonna need braces!"},
     {"Announcer : $A tried a jaw jacker.", "Commentator : $A needs glasses!"},
     {"Announcer : $A really jack his jaws!", nullptr},
     {}},
    {{"Announcer : What a Clothes Line by $A", "Commentator : $D was left out to dry!"},
     {"Announcer : $A Misses the clothes line.", "Commentator : I don't want $A to do my laundry!"},
     {},
     {}},
    {{"Announcer : A flying Drop Kick by $A !", "Commentator : $A was cruising at 32000ft!"},
     {"Announcer : $A falls on his butt trying a drop kick.",
      "Commentator : First time I've heard of someone kicking their own butt !"},
     {nullptr, "Commentator : $A was cruising at 32000ft on that one!"},
     {}},
    {{"Announcer : What an Atomic Pile Driver by $A !",
      "Commentator : They'll be radiation left for years Mean Tolver!"},
     {"Announcer : $A got a dud with an Atomic Pile Driver.",
      "Commentator : He has a half-life of 0!"},
     {nullptr, "Commentator : They'll be radiation left for years in the ring after that!"},
     {"Announcer : $A got a dud with the Atomic Pile Driver.",
      "Commentator : He has a Half-Life of 0...."}},
    {{"Announcer : $A hits with a jump off the 3rd rope!",
      "Commentator : If $A was any higher he'd need pilots license!"},
     {"Announcer : $A misses with a jump off the top rope.",
      "Commentator : He needs to grounded if you ask me!"},
     {nullptr, "Commentator : If $A went any higher he'd need pilots license!"},
     {}},
    {{"Announcer : $A gets 'em in a camel hold.",
      "Commentator : $D certainly has two (l)umps now!"},
     {"Announcer : $A can't get the camel hold to work.",
      "Commentator : $A won't be going to Saudi Arabia!"},
     {},
     {nullptr, "Commentator : $A won't be going to Saudi Arabia"}},
    {{"Announcer : $A gets him in a sleeper hold.",
      "Commentator : $A should be working for sominex."},
     {"Announcer : $A can't get a sleeper hold on him.",
      "Commentator : $A maybe needs a bottle of Tylenol?"},
     {},
     {}},
    {{"Announcer : $A gets him in a Full Nelson.",
      "Commentator : $A He ain't gonna be able to get out of this one."},
     {"Announcer : $A can't get the full nelson locked on to him.",
      "Commentator : $A needs to go back to school.."},
     {},
     {nullptr, "Commentator : $A Needs to Go back to School..."}},
    {{"Announcer : $A has 'em a beautiful leg lock.",
      "Commentator : $D is gonna need a pair of crutches!"},
     {},
     {},
     {}},
};

// The members are references into matchState, so lowering defenderStrength changes the match
// itself, even through a const SideRoles.
struct SideRoles {
  const std::string& attacker;
  const std::string& defender;
  int16_t& defenderStrength;
  int16_t barRow;         // the defender's bar
  int firstReseededMove;  // the caller's move 1 draws without reseeding
  bool promptAfter;       // the caller's turn ends with the continue prompt
};

SideRoles RolesOf(Side side) {
  MatchState& m = matchState;
  if (side == Side::Caller) {
    // The bar belongs to the side being hit: row 20 is the opponent's and row 18 the caller's, as
    // DrawMatchScreen lays them out.
    return {m.CallerName, m.OpponentName, m.OpponentStrength, 20, 2, true};
  }
  return {m.OpponentName, m.CallerName, m.CallerStrength, 18, 1, false};
}

// Names are put in after the template is read, so a name containing "$A" stays as it is.
std::string Narrate(const char* pattern, const SideRoles& roles) {
  std::string out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    // A '$' before any other character is copied as it stands; at the end of the pattern p[1] is
    // the closing zero, which matches neither letter.
    if (p[0] == '$' && (p[1] == 'A' || p[1] == 'D')) {
      out += p[1] == 'A' ? roles.attacker : roles.defender;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

void CutStrengthBar(int16_t row, int16_t col) {
  CLREOL(row, col, 0);
}

// The move must be 1 to 10, since it indexes both tables directly. CallerTurn handles 11 to 13
// itself, and OpponentTurn checks the script's entry before calling.
TurnOutcome ResolveMove(Side side, int move) {
  const MoveEntry& entry = kMoveTable[move];
  const MoveNarration& lines = kNarration[move];
  const SideRoles roles = RolesOf(side);

  bool hit = true;
  // Above 10 the move always hits, and neither a reseed nor a draw takes place. With a hitBelow of
  // 7, a draw of 6 hits and a draw of 7 misses.
  if (entry.hitBelow <= 10) {
    if (move >= roles.firstReseededMove) ReseedFromClock();
    hit = HitDraw() < entry.hitBelow;
  }
  if (hit) {
    roles.defenderStrength = static_cast<int16_t>(roles.defenderStrength - entry.damage);
    CutStrengthBar(roles.barRow, static_cast<int16_t>(roles.defenderStrength - entry.damage));
  }

  const char* const* own = hit ? lines.hit : lines.miss;
  // For the caller both pointers are the same, so the fallback below changes nothing. When the
  // opponent lands move 4, row 1 falls back to the caller's line and row 2 uses the opponent's
  // own.
  const char* const* variant =
      side == Side::Opponent ? (hit ? lines.opponentHit : lines.opponentMiss) : own;
  for (int i = 0; i < 2; ++i) {
    const char* pattern = variant[i] != nullptr ? variant[i] : own[i];
    MatchLine(static_cast<int16_t>(i + 1), Narrate(pattern, roles), 12);
  }

  // Comes before the prompt, so a deciding move goes straight on to the pin.
  if (roles.defenderStrength <= 0) return TurnOutcome::Decided;
  if (roles.promptAfter) MatchContinue();
  return TurnOutcome::TurnUsed;
}
