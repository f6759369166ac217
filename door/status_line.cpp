#include "door/status_line.h"

#include <string>

#include "door/services.h"
#include "door/session.h"
#include "door/time_accounting.h"
#include "dropfiles/formats.h"
#include "platform/number_text.h"

namespace {

constexpr uint8_t kBar = 0x70;        // black on light grey
constexpr uint8_t kNode = 0x4E;       // yellow on red
constexpr uint8_t kSysopFlag = 0xF0;  // black blinking on light grey

// Right-aligned in width; a number too wide for its field is written whole after "%".
std::string RightAligned(int64_t n, size_t width) {
  std::string digits = PlainNumber(n);
  if (digits.size() > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

// Minutes at column 71 in three cells, or at column 70 in four above 999.
void PutMinutes(LocalConsole& console, int row, int16_t minutes) {
  if (minutes > 999) {
    console.PutText(row, 70, RightAligned(minutes, 4), kBar);
  } else {
    console.PutText(row, 71, RightAligned(minutes, 3), kBar);
  }
}

std::string TimesOnText(int16_t n) {
  std::string digits = PlainNumber(n);
  if (n > 999) return digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
  if (n > 9) return digits;
  return NumberText(n) + " ";
}

// The caller's terminal in one cell: G ANSI with CP437, U ANSI with UTF-8, A plain text with
// CP437, u plain text with UTF-8.
const char* TerminalField() {
  const bool utf8 = callerInfo.charset == Charset::Utf8;
  if (doorSession.terminal.ansiMode == -1) return utf8 ? "U" : "G";
  return utf8 ? "u" : "A";
}

void PutNode(LocalConsole& console) {
  std::string node = PlainNumber(callerInfo.node);
  if (callerInfo.node < 10) node += ' ';
  console.PutText(24, 1, node, kNode);
}

// Both rows blank in the bar colour, with the scrolling area widened over them meanwhile.
template <typename F>
void DrawRows(F&& draw) {
  LocalConsole& console = Console();
  console.SetScrollRegion(1, 25);
  console.ShowCursor(false);
  console.ClearRows(24, 25, kBar);
  draw(console);
  console.SetScrollRegion(1, 23);
  console.SetAttr(0x0F);
  console.SetCursor(doorSession.cursor.row, doorSession.cursor.col);
  console.ShowCursor(true);
}

void CallerLine(LocalConsole& console) {
  const CallerInfo& c = callerInfo;
  PutNode(console);
  const bool errorFree = doorSession.terminal.localMode == 0 && c.errorCorrecting != 0;
  console.PutText(24, 3, "(" + c.baudText + (errorFree ? "E" : "") + ") " + c.userName, kBar);
  const std::string title = doorSession.board.doorName + doorSession.board.doorVersion;
  int col = (79 - static_cast<int>(title.size())) / 2;
  if (console.CursorCol() > col) col = console.CursorCol() + 2;
  console.PutText(24, col, title, kBar);
  PutMinutes(console, 24, c.minutesUsed);
  if (InPcboardFamily(doorSession.dropFile.kind)) console.PutText(24, 74, c.sysopFlag, kSysopFlag);
  console.PutText(24, 75, c.loginTime, kBar);

  console.PutText(25, 1, TerminalField(), kBar);
  console.PutText(25, 3, "(" + c.lastCallDate + ")  ", kBar);
  console.PutText(25, 15, "Sec(0)=" + PlainNumber(c.securityLevel), kBar);
  console.PutText(25, 27,
                  "Times On=" + TimesOnText(c.timesOn) + "  Up:Dn=" + PlainNumber(c.uploads) + ":" +
                      PlainNumber(c.downloads),
                  kBar);
  console.PutText(25, 60, "HOME=Help", kBar);
  PutMinutes(console, 25, c.minutesLeft);
  console.PutText(25, 75, HourMinuteText(TheClock()), kBar);
}

// The sysop's keys; PCBoard boards get their own short wording with the two node keys first.
struct HelpWording {
  const char* lead;
  const char* keys[4];
};
constexpr HelpWording kPcBoardHelp{"ALT-N = NEXT   ALT-X = DOS    ",
                                   {" = Time+   ", " = Time-   ", " = Level+   ", " = Level-"}};
constexpr HelpWording kOtherHelp{
    " ", {" = Add Time     ", " = Subtract Time     ", " = Add Level     ", " = Subtract Level "}};
constexpr char kArrows[4] = {'\x18', '\x19', '\x1A', '\x1B'};  // CP437 up, down, right, left

void HelpLine(LocalConsole& console) {
  const CallerInfo& c = callerInfo;
  PutNode(console);
  const HelpWording& w = InPcboardFamily(doorSession.dropFile.kind) ? kPcBoardHelp : kOtherHelp;
  std::string row24 = w.lead;
  for (int i = 0; i < 4; ++i) row24 += kArrows[i] + std::string(w.keys[i]);
  console.PutText(24, 3, row24, kBar);
  console.PutText(25, 1,
                  "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
                  kBar);
  console.PutText(25, 12, c.printerOn == -1 ? "Y" : "N", kBar);
  console.PutText(25, 24, c.pageBell == -1 ? "Y" : "N", kBar);
  console.PutText(25, 47, c.callerAlarm == -1 ? "Y" : "N", kBar);
}

}  // namespace

void DrawStatusLine() {
  UpdateTimeAccounting();
  if (doorSession.terminal.localDisplay != -1) return;
  doorSession.terminal.statusHelp = 0;
  DrawRows(CallerLine);
}

void ToggleStatusLine() {
  if (doorSession.terminal.statusHelp == 0) {
    doorSession.terminal.statusHelp = 1;
    if (doorSession.terminal.localDisplay == -1) DrawRows(HelpLine);
  } else {
    doorSession.terminal.statusHelp = 0;
    if (doorSession.terminal.localDisplay == -1) DrawStatusLine();
  }
}
