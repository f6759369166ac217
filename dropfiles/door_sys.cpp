// DOOR.SYS: 52 lines, each trimmed as read; written back with 32, 33 or 52 lines.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// Works on the raw line: "LOCAL" in any case becomes "COM0:", and any other text is stored as it
// came.
void PortLine(const std::string& line, ReadContext& c) {
  c.info.comPortText = UpperCase(line) == "LOCAL" ? "COM0:" : line;
}
void BaudLine(const std::string& line, ReadContext& c) {
  // Both fields start out equal, but WriteBaudLine gives back baudLine alone, so a later change to
  // baudText does not reach the file.
  c.info.baudLine = c.info.baudText = line;
}
std::string WriteBaudLine(const WriteContext& c) {
  return c.info.baudLine;
}
void DisplayLine(const std::string& line, ReadContext& c) {
  // Exactly an upper-case "Y" turns the display on; "y" or a blank line gives 0. On is -1, which
  // is what WriteDisplay tests for.
  c.flags.localDisplay = line == "Y" ? -1 : 0;
}
// Takes the session's value at exit, not the flag DisplayLine set. Any value but -1, even 1, is
// written as "N".
std::string WriteDisplay(const WriteContext& c) {
  return c.session.localDisplay == -1 ? "Y" : "N";
}
// MM/DD/YY is kept as MM-DD-YY, the form the status line shows.
void LastCallDate(const std::string& line, ReadContext& c) {
  // Right takes the last two characters, so "12/31/95" and "12/31/1995" both give "12-31-95". An
  // empty line stays empty instead of becoming "--".
  c.info.lastCallDate =
      line.empty() ? "" : Mid(line, 1, 2) + "-" + Mid(line, 4, 2) + "-" + Right(line, 2);
}
void Graphics(const std::string& line, ReadContext& c) {
  // Upper-casing comes first so that the exact comparisons below also accept "gr" and "rip".
  c.info.graphicsMode = UpperCase(line);
  c.flags.colourMode = c.info.graphicsMode == "GR" || c.info.graphicsMode == "RIP" ? -1 : 0;
}
// Line 18 holds the time left in seconds beside line 19's minutes: both from the time left at
// exit, so the board reads the same time from either.
std::string WriteSecondsLeft(const WriteContext& c) {
  // The product needs 32 bits: 600 minutes give 36000 seconds, more than a 16-bit number holds.
  return std::to_string(int32_t{c.info.minutesLeft} * 60);
}
// Ignores the line it is passed and reads info.loginTime, so the field must be stored before this
// hook runs.
void LoginTime(const std::string&, ReadContext& c) {
  c.info.loginMinute = LoginMinuteOf(c.info.loginTime);
}

// ReadLines and WriteLines both work from these rows through kFormat, so changing a row's number
// or field changes reading and writing together.
const LineRule kDoorSys[] = {
    Text(1, &CI::comPortText, PortLine),  // the local rule runs once line 2 is stored
    Custom(2, BaudLine, WriteBaudLine),
    Number(3, &CI::dataBits),
    Number(4, &CI::node),
    Text(5, &CI::dteRate),
    Custom(6, DisplayLine, WriteDisplay),
    {7, Conv::FlagY, &CI::printerOn},
    {8, Conv::FlagY, &CI::pageBell},
    {9, Conv::FlagY, &CI::callerAlarm},
    Text(10, &CI::userName),
    Text(11, &CI::city),
    Text(12, &CI::homePhone),
    Text(13, &CI::dataPhone),
    Text(14, &CI::password),
    Number(15, &CI::securityLevel),
    Number(16, &CI::timesOn),
    Text(17, &CI::lastCallDate, LastCallDate),
    {18, Conv::Text, &CI::secondsLeftText, nullptr, WriteSecondsLeft},
    {19, Conv::TimeLeft},
    Text(20, &CI::graphicsMode, Graphics),
    Number(21, &CI::pageLength),
    Text(22, &CI::expertMode),
    Text(23, &CI::conferencesJoined),
    Text(24, &CI::conference),
    Text(25, &CI::expirationDate),
    Number(26, &CI::userRecord),
    Text(27, &CI::defaultProtocol),
    Number(28, &CI::uploads),
    Number(29, &CI::downloads),
    Number(30, &CI::downloadKToday),
    Number(31, &CI::downloadKLimit),
    Text(32, &CI::birthDate),
    Text(33, &CI::mainPath),
    Text(34, &CI::genPath),
    Text(35, &CI::sysopAlias),
    Text(36, &CI::alias),
    Text(37, &CI::eventTime),
    {38, Conv::FlagY1, &CI::errorCorrecting},
    Text(39, &CI::ansiNgText),
    Text(40, &CI::recordLockingText),
    Number(41, &CI::defaultColour),
    Number(42, &CI::timeCredits),
    Text(43, &CI::lastNewFilesScan),
    Text(44, &CI::loginTime, LoginTime),
    Text(45, &CI::lastCallTime),
    Number(46, &CI::maxFilesPerDay),
    Number(47, &CI::filesToday),
    Number(48, &CI::uploadK),
    Number(49, &CI::downloadK),
    Text(50, &CI::comment),
    Number(51, &CI::doorsOpened),
    Number(52, &CI::messagesLeft),
};
constexpr LineFormat kFormat{kDoorSys, 52, true};

}  // namespace

DropFileResult ReadDoorSys(std::string_view bytes, const DropFileNow& now) {
  DropFileResult result;
  ReadContext context{result.info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  // Has to follow ReadLines, because the port rule works on fields that several lines fill.
  ApplyPortRule(result.info, result.flags);
  if (result.info.loginTime.empty()) LoginNow(result.info, now);
  return result;
}

std::string WriteDoorSys(const CallerInfo& info, const SessionValues& session) {
  std::vector<std::string> lines = WriteLines(kFormat, {info, session});
  const size_t count = info.mainPath.empty() ? 32 : info.genPath.empty() ? 33 : 52;
  lines.resize(count);
  return JoinCrLf(lines);
}
