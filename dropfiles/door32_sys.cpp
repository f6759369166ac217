// DOOR32.SYS: 11 lines, each trimmed as read; read only.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// Line 10: 0 ASCII, 1 ANSI, and higher numbers for richer emulations.
void Emulation(const std::string& line, ReadContext& c) {
  c.flags.colourMode = Int16Value(line) >= 1 ? -1 : 0;
}

const LineRule kDoor32Sys[] = {
    Number(1, &CI::commType),  // 0 local, 1 serial, 2 telnet
    Number(2, &CI::commHandle),
    Text(3, &CI::baudText),
    Kept(4),  // the board's name
    Number(5, &CI::userRecord),
    Text(6, &CI::userName),
    Text(7, &CI::alias),
    Number(8, &CI::securityLevel),
    {9, Conv::TimeLeft},
    Text(10, &CI::graphicsMode, Emulation),
    Number(11, &CI::node),
};
constexpr LineFormat kFormat{kDoor32Sys, 11, true};

}  // namespace

DropFileResult ReadDoor32Sys(std::string_view bytes, const DropFileNow& now) {
  DropFileResult result;
  CallerInfo& info = result.info;
  ReadContext context{info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  // Boards disagree on lines 1 and 2 (0 with a socket, 2 with -1, ...): the line layer takes a
  // handle that proves to be an open socket and standard I/O otherwise, so the caller is always
  // on a line here, never at the console.
  info.comPort = 1;
  info.dteRate = info.baudText;
  result.flags.localDisplay = -1;
  LoginNow(info, now);
  info.timesOn = 1;
  info.lastCallDate = DateMmDdYy(now);
  return result;
}
