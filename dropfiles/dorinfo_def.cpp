// DORINFOx.DEF: 13 lines, each trimmed as read; the x of the name is the node.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

std::string WritePort(const WriteContext& c) {
  return c.session.localMode == 1 ? "COM0" : c.info.comPortText;
}
// Line 5 is the speed line, "2400 BAUD,N,8,1": the speed is the first word.
void SpeedLine(const std::string& line, ReadContext& c) {
  if (line.find(' ') != std::string::npos) c.info.baudText = TextBeforeFirstBlank(line);
}
void Graphics(const std::string& line, ReadContext& c) {
  c.flags.colourMode = TrimLeft(line) == "0" ? 0 : -1;
}
std::string WriteTimeLeft(const WriteContext& c) {
  return NumberText(c.info.minutesLeft);
}

const LineRule kDorinfoDef[] = {
    Kept(1),  // the board's name
    Kept(2),  // the sysop's first name
    Kept(3),  // the sysop's last name
    {4, Conv::Text, &CI::comPortText, nullptr, WritePort},
    Kept(5, SpeedLine),
    Text(6, &CI::recordLockingText),
    Text(7, &CI::firstName),
    Text(8, &CI::lastName),
    Text(9, &CI::city),
    Text(10, &CI::graphicsMode, Graphics),
    {11, Conv::SpacedNumber, &CI::securityLevel},
    {12, Conv::TimeLeft, {}, nullptr, WriteTimeLeft},
    Kept(13),  // written only when not empty
};
constexpr LineFormat kFormat{kDorinfoDef, 13, true};

}  // namespace

DropFileResult ReadDorinfoDef(std::string_view bytes, std::string_view path,
                              const DropFileNow& now) {
  DropFileResult result;
  CallerInfo& info = result.info;
  ReadContext context{info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  info.userName = JoinName(info.firstName, info.lastName);
  ApplyPortRule(info, result.flags);
  // The digit of DORINFO2.DEF is the 8th of the path's last 12 characters.
  const std::string last12 = Right(path, 12);
  info.node = Int16Value(Mid(last12, 8, 1));
  if (info.node <= 0) info.node = 1;
  result.flags.localDisplay = -1;
  info.dteRate = info.baudText;
  LoginNow(info, now);
  info.timesOn = 1;
  info.lastCallDate = "01-01-80";
  return result;
}

std::string WriteDorinfoDef(const CallerInfo& info, const SessionValues& session) {
  std::vector<std::string> lines = WriteLines(kFormat, {info, session});
  if (lines.back().empty()) lines.pop_back();
  return JoinCrLf(lines);
}
