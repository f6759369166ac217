#pragma once
// What a board does differently from the formats it writes, one row per board the door can
// recognise: by the software name on DOOR32.SYS line 4, or by the sysop's setting. A board with
// no row is read as the formats say.
#include <cstdint>
#include <string_view>

enum class BoardKind : uint8_t { Unknown, Synchronet, Enigma, Wwiv };

enum class TimeUnit : uint8_t { Minutes, Seconds };

// What the caller's line ends look like in the board's drop files. The readers take every kind;
// the row says what the board's own files hold, for the pages and the tests.
enum class LineEnding : uint8_t { CrLf, Lf };

struct BoardQuirks {
  BoardKind board;
  const char* settingName;     // the sysop's name for it: "synchronet", "enigma", "wwiv"
  const char* softwarePrefix;  // DOOR32.SYS line 4 starts with it (letter case aside)
  TimeUnit door32TimeLeft;     // DOOR32.SYS line 9
  // DOOR32.SYS comm type 0 (local) beside a handle: the handle is the caller's telnet socket.
  bool localCommTypeIsTelnet;
  // A socket it hands over (comm type 2) is its own relay of the caller's bytes, with the telnet
  // already taken out.
  bool socketIsRelay;
  LineEnding lineEnding;
};

// The row the sysop's setting names (letter case aside); nullptr for a name no row has.
const BoardQuirks* BoardBySetting(std::string_view name);
// The row whose software name starts the text; nullptr for a board with no row.
const BoardQuirks* BoardBySoftware(std::string_view softwareName);
const BoardQuirks* RowOf(BoardKind board);
