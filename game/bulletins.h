#pragma once
// The standings as files a board shows in its bulletins and on its web pages, rebuilt after
// every recorded match and by `tanglemat --bulletins`: the first board (scores), the wins and
// losses (winloss) and the last bouts (bouts), each as .ans (CP437 with the game's colours),
// .asc (plain CP437), .txt (UTF-8) and .html (one static UTF-8 page). Each file is replaced
// whole, so a board showing one mid-write shows the old file or the new one.
#include <cstdint>
#include <string>
#include <vector>

#include "game/circuit_standings.h"

// One bout as the last-bouts bulletin shows it. Names are CP437, as stored.
struct BoutSummary {
  std::string when;  // as shown: "12-26-26 04:33"
  int16_t node = 0;
  std::string first, second;  // the caller's wrestler, then the one he fought
  std::string winner;         // one of the two names; empty when neither won
};

struct BulletinInput {
  std::string bbsName;             // in the HTML pages' titles; none: the game's name alone
  std::vector<BoutSummary> bouts;  // newest first; the bulletin shows one page of them
};

inline constexpr const char* kBulletinBoards[] = {"scores", "winloss", "bouts"};
inline constexpr const char* kBulletinExtensions[] = {".ans", ".asc", ".txt", ".html"};
inline constexpr const char* kCircuitBulletin = "circuit";

// The newest bouts for the bulletin. None until the bout log is kept.
std::vector<BoutSummary> LatestBouts();

// Writes every bulletin into folder (made when missing) from player.dat, and on a circuit board
// (circuit.cfg here) the circuit standings too. Throws FileFault.
void WriteBulletins(const std::string& folder, const BulletinInput& input);
// The circuit standings' bulletins alone: circuit.ans, .asc, .txt and .html. Every board of a
// converged circuit writes the same text forms (the HTML page's title names the board).
// Throws FileFault.
void WriteCircuitBulletins(const std::string& folder, const std::string& bbsName,
                           const std::vector<CircuitStanding>& standings);
// The circuit standings as circuit.txt holds them, into path, replaced whole and synced: the
// standings a season ended with, archived. Throws FileFault.
void WriteCircuitStandingsText(const std::string& path,
                               const std::vector<CircuitStanding>& standings);
// After the circuit's toss or a new season changed the standings: the circuit bulletins
// rewritten by tanglemat.conf's settings (none when bulletins = off, or no circuit is set up).
// Never throws: a fault is logged as a warning.
void RefreshCircuitBulletins();

// After a recorded match: the bulletins are due. Writing them all costs more than a caller
// should wait on his way back to the menu on a large board (about 280 ms of CPU at 100,000
// wrestlers), so they are written once, when the session has ended.
void MarkBulletinsDue();
// At the end of a session in which a match was recorded: the bulletins written by the game
// folder's settings (the folder, or none when turned off); a fault is logged, nothing more.
void WriteDueBulletins();
// No bulletins due (ResetGameState's part).
void ResetBulletins();
