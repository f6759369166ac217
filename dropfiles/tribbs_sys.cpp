// TRIBBS.SYS: 18 lines, not trimmed as read; the fields say where they are trimmed.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// A name of one word leaves firstName as it was; only a name with a blank in it yields a first
// name.
void UserName(const std::string& line, ReadContext& c) {
  if (line.find(' ') != std::string::npos) c.info.firstName = TextBeforeFirstBlank(line);
}
// Lines of this format arrive untrimmed, so the reader stores the trimmed text itself.
void ExpertMode(const std::string& line, ReadContext& c) {
  c.info.expertMode = Trim(line);
}
void Ansi(const std::string& line, ReadContext& c) {
  c.flags.ansiMode = Trim(line) == "Y" ? -1 : 0;
}
// The answer comes from the session's present mode and not from the flag Ansi read, so a change
// made during the session reaches the file.
std::string WriteAnsi(const WriteContext& c) {
  return c.session.ansiMode == -1 ? "Y" : "N";
}
// "0" is how the board says local, for both speeds.
void Baud(const std::string& line, ReadContext& c) {
  if (line == "0") c.info.baudText = "LOCAL";
}
std::string WriteBaud(const WriteContext& c) {
  return c.info.baudText == "LOCAL" ? "0" : c.info.baudText;
}
void Dte(const std::string& line, ReadContext& c) {
  if (line == "0") c.info.dteRate = c.info.baudText;
}
std::string WriteDte(const WriteContext& c) {
  return c.info.dteRate == "LOCAL" ? "0" : c.info.dteRate;
}
void ErrorCorrecting(const std::string& line, ReadContext& c) {
  c.info.errorCorrecting = Trim(line) == "Y" ? -1 : 0;
}
void SysopName(const std::string& line, ReadContext& c) {
  const std::string name = Trim(line);
  c.flags.sysopName = name;
  // The split is at the first blank, so the rest of a longer name goes into the last name: ANN LEE
  // RAY gives ANN and LEE RAY. A single word sets only the full name.
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) {
    c.flags.sysopFirstName = name.substr(0, blank);
    c.flags.sysopLastName = name.substr(blank + 1);
  }
}
std::string WriteSysopName(const WriteContext& c) {
  return c.session.sysopName;
}

const LineRule kTribbsSys[] = {
    Number(1, &CI::userRecord),
    Text(2, &CI::userName, UserName),
    Text(3, &CI::password),
    Number(4, &CI::securityLevel),
    Text(5, &CI::expertMode, ExpertMode),
    Custom(6, Ansi, WriteAnsi),
    {7, Conv::TimeLeft},
    Text(8, &CI::homePhone),
    Text(9, &CI::city),
    Text(10, &CI::birthDate),
    Number(11, &CI::node),
    Number(12, &CI::comPort),
    {13, Conv::Text, &CI::baudText, Baud, WriteBaud},
    {14, Conv::Text, &CI::dteRate, Dte, WriteDte},
    Kept(15),
    {16, Conv::FlagY, &CI::errorCorrecting, ErrorCorrecting},
    Kept(17),  // the board's name
    Custom(18, SysopName, WriteSysopName),
};
constexpr LineFormat kFormat{kTribbsSys, 18, false};

}  // namespace

DropFileResult ReadTribbsSys(std::string_view bytes, const DropFileNow& now) {
  DropFileResult result;
  ReadContext context{result.info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  // No row of the table fills these values, so they are set here, after the lines, and hold
  // whatever the file contains. The last call date is a fixed one.
  result.flags.localDisplay = -1;
  LoginNow(result.info, now);
  result.info.timesOn = 1;
  result.info.lastCallDate = "01-01-80";
  return result;
}

std::string WriteTribbsSys(const CallerInfo& info, const SessionValues& session) {
  return JoinCrLf(WriteLines(kFormat, {info, session}));
}
