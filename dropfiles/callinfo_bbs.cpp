// CALLINFO.BBS: up to 36 lines, each trimmed as read; always written back with 36.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// One row serves both directions: Speed looks up code, WriteSpeed looks up baudText, so each value
// must stay unique in its column.
struct SpeedCode {
  const char* code;
  const char* baudText;
};
// Line 2 holds a code for the speed; "5" is a local caller.
constexpr SpeedCode kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

// A line that matches no code stays as the speed text itself, and WriteSpeed later returns it
// unchanged.
void Speed(const std::string& line, ReadContext& c) {
  c.info.baudText = line;
  for (const SpeedCode& s : kSpeedCodes) {
    if (line == s.code) c.info.baudText = s.baudText;
  }
  // Tests the result rather than the code, so "5" and a literal "LOCAL" both mark the session
  // local.
  if (c.info.baudText == "LOCAL") c.flags.localMode = 1;
}
std::string WriteSpeed(const WriteContext& c) {
  for (const SpeedCode& s : kSpeedCodes) {
    if (c.info.baudText == s.baudText) return s.code;
  }
  return c.info.baudText;
}
// The match is exact, letter case included: "COLOR" gives -1 (on), any other text 0.
void Graphics(const std::string& line, ReadContext& c) {
  c.flags.colourMode = line == "COLOR" ? -1 : 0;
}
// Lines 11: "HH:MM ..." - the login time is its first five characters.
void LoginStamp(const std::string& line, ReadContext& c) {
  c.info.loginTime = Trim(Mid(line, 1, 5));
  // UpdateTimeAccounting counts the minutes used from this value.
  c.info.loginMinute = LoginMinuteOf(c.info.loginTime);
}
// Line 18: "MM/DD/YY HH:MM" - the date part, with dashes.
void LastCall(const std::string& line, ReadContext& c) {
  // Works on a copy: "03/14/95 18:42" gives 03-14-95 in lastCallDate, while the line itself keeps
  // its slashes.
  std::string date = Mid(line, 1, 8);
  for (char& ch : date) {
    if (ch == '/') ch = '-';
  }
  c.info.lastCallDate = date;
}
void LocalLine(const std::string& line, ReadContext& c) {
  if (UpperCase(line) == "LOCAL") {
    c.info.baudText = "LOCAL";
    c.flags.localMode = 1;
  }
}
void Port(const std::string&, ReadContext& c) {
  ApplyPortRule(c.info, c.flags);
}
void Dte(const std::string& line, ReadContext& c) {
  if (!line.empty()) c.info.dteRate = line;
}
std::string WriteDte(const WriteContext& c) {
  return c.info.dteRate;
}
void ErrorCorrection(const std::string& line, ReadContext& c) {
  if (line.empty()) return;
  c.info.errorCorrectionText = line;
  // MNP may stand anywhere in the line, in capitals. The status line then shows an E after the
  // speed of a caller who is not local.
  if (line.find("MNP") != std::string::npos) c.info.errorCorrecting = -1;
}
std::string WriteErrorCorrection(const WriteContext& c) {
  return c.info.errorCorrectionText;
}
void Node(const std::string& line, ReadContext& c) {
  // Set ahead of the empty test, so an empty line still gives node 1, as do zero and negative
  // numbers; WriteNode then writes "1".
  c.info.node = 1;
  if (line.empty()) return;
  c.info.node = Int16Value(line);
  if (c.info.node <= 0) c.info.node = 1;
}
std::string WriteNode(const WriteContext& c) {
  return PlainNumber(c.info.node);
}

// Reading and writing share this table, so a changed rule alters both. Custom pairs a reader with
// its own writer where the stored value differs from the line or needs a check.
const LineRule kCallinfoBbs[] = {
    Text(1, &CI::userName),
    Custom(2, Speed, WriteSpeed),
    Text(3, &CI::city),
    Number(4, &CI::securityLevel),
    {5, Conv::TimeLeft},
    Text(6, &CI::graphicsMode, Graphics),
    Text(7, &CI::password),
    Number(8, &CI::userRecord),
    Number(9, &CI::minutesUsed),
    Kept(10),
    Text(11, &CI::loginStamp, LoginStamp),
    Text(12, &CI::conferencesJoined),
    Number(13, &CI::filesToday),
    Number(14, &CI::downloadKLimit),
    Number(15, &CI::downloadKToday),
    {16, Conv::KeptNumber32},
    Text(17, &CI::homePhone),
    Kept(18, LastCall),
    Text(19, &CI::expertMode),
    Text(20, &CI::defaultProtocol),
    Text(21, &CI::lastNewFilesScan),
    Number(22, &CI::timesOn),
    Number(23, &CI::pageLength),
    Kept(24),
    Number(25, &CI::uploads),
    Number(26, &CI::downloads),
    Kept(27),
    Kept(28, LocalLine),
    Text(29, &CI::comPortText, Port),
    Text(30, &CI::birthDate),
    // Lines 31 to 36 are optional: an empty one stores nothing.
    Custom(31, Dte, WriteDte),
    Kept(32),
    Custom(33, ErrorCorrection, WriteErrorCorrection),
    Kept(34),
    Custom(35, Node, WriteNode),
    Kept(36),
};
constexpr LineFormat kFormat{kCallinfoBbs, 36, true};

}  // namespace

DropFileResult ReadCallinfoBbs(std::string_view bytes, const DropFileNow& now) {
  DropFileResult result;
  ReadContext context{result.info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  // DrawStatusLine draws only while this is -1.
  result.flags.localDisplay = -1;
  return result;
}

std::string WriteCallinfoBbs(const CallerInfo& info, const SessionValues& session) {
  return JoinCrLf(WriteLines(kFormat, {info, session}));
}
