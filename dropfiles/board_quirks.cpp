#include "dropfiles/board_quirks.h"

#include "platform/number_text.h"

namespace {

using B = BoardKind;
using T = TimeUnit;
using L = LineEnding;
// As the boards were seen to write their files (Synchronet 3.22a, ENiGMA 0.5, WWIV 5.9 on Linux).
constexpr BoardQuirks kBoards[] = {
    // Line 6 is the real name whatever its alias setting says, and real names may repeat: the
    // account's own name is the alias on line 7 (the sysop's owner setting chooses). Its socket
    // I/O method relays the caller, telnet or SSH, as plain bytes.
    {B::Synchronet, "synchronet", "SYNCHRONET", T::Minutes, false, true, L::Lf},
    // Handle -1 when the door is on standard I/O; deletes the drop file once the door ends.
    {B::Enigma, "enigma", "ENIGMA", T::Minutes, false, false, L::CrLf},
    // Line 9 in seconds; comm type 0 beside its live telnet socket.
    {B::Wwiv, "wwiv", "WWIV", T::Seconds, true, false, L::CrLf},
};

}  // namespace

const BoardQuirks* BoardBySetting(std::string_view name) {
  const std::string wanted = LowerCase(Trim(name));
  for (const BoardQuirks& row : kBoards) {
    if (wanted == row.settingName) return &row;
  }
  return nullptr;
}

const BoardQuirks* BoardBySoftware(std::string_view softwareName) {
  const std::string upper = UpperCase(Trim(softwareName));
  for (const BoardQuirks& row : kBoards) {
    if (upper.starts_with(row.softwarePrefix)) return &row;
  }
  return nullptr;
}

const BoardQuirks* RowOf(BoardKind board) {
  for (const BoardQuirks& row : kBoards) {
    if (row.board == board) return &row;
  }
  return nullptr;
}
