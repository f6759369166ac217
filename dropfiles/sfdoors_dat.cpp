// SFDOORS.DAT: 33 lines, each trimmed as read.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

// A speed whose numeric value is zero becomes LOCAL, which WriteBaud turns back into 0; another
// speed, such as 2400, keeps its text as read.
void Baud(const std::string& line, ReadContext& c) {
  c.info.baudText = NumericValue(line) != 0 ? line : "LOCAL";
}
std::string WriteBaud(const WriteContext& c) {
  return c.info.baudText == "LOCAL" ? "0" : c.info.baudText;
}
// There is no else branch: a line other than TRUE leaves both flags as they were.
void Ansi(const std::string& line, ReadContext& c) {
  if (UpperCase(line) == "TRUE") c.flags.ansiMode = c.flags.colourMode = -1;
}
// Line 15: the login time as seconds after midnight, shown as H:M without leading zeros.
void LoginSeconds(const std::string& line, ReadContext& c) {
  const int64_t seconds = Int32Value(line);
  // Negative seconds round the hours down, so that the minutes stay within 0 to 59: 3725 gives
  // 1:2, and -60 gives hour -1 and minute 59.
  const int64_t hours = seconds >= 0 ? seconds / 3600 : -((-seconds + 3599) / 3600);
  const int64_t minutes = (seconds - hours * 3600) / 60;
  c.info.loginTime = std::to_string(hours) + ":" + std::to_string(minutes);
}
// On is 1 in this format, and WriteErrorCorrecting tests for exactly 1, so the two must change
// together.
void ErrorCorrecting(const std::string& line, ReadContext& c) {
  if (UpperCase(line) == "TRUE") c.info.errorCorrecting = 1;
}
std::string WriteErrorCorrecting(const WriteContext& c) {
  return c.info.errorCorrecting == 1 ? "TRUE" : "FALSE";
}

const LineRule kSfdoorsDat[] = {
    Number(1, &CI::userRecord),
    Text(2, &CI::userName),
    Text(3, &CI::password),
    Text(4, &CI::firstName),
    {5, Conv::Text, &CI::baudText, Baud, WriteBaud},
    Number(6, &CI::comPort),
    {7, Conv::TimeLeft},
    {8, Conv::KeptNumber32},
    Kept(9),
    Kept(10, Ansi),
    Number(11, &CI::securityLevel),
    Number(12, &CI::uploads),
    Number(13, &CI::downloads),
    Number(14, &CI::timeLimit),
    {15, Conv::KeptNumber32, {}, LoginSeconds},
    // Line 16 is kept as the number read: scaling it by 60 when read and again when written
    // would hand the board back 3600 times what it gave.
    {16, Conv::KeptNumber32},
    Kept(17),
    Kept(18),
    Kept(19),
    Kept(20),
    Custom(21, ErrorCorrecting, WriteErrorCorrecting),
    Kept(22),
    Kept(23),
    Number(24, &CI::node),
    {25, Conv::KeptNumber32},
    Number(26, &CI::filesToday),
    Number(27, &CI::downloadKLimit),
    Number(28, &CI::downloadKToday),
    Number(29, &CI::uploadK),
    Number(30, &CI::downloadK),
    Text(31, &CI::homePhone),
    Text(32, &CI::city),
    Kept(33),  // written only when not empty
};
constexpr LineFormat kFormat{kSfdoorsDat, 33, true};

}  // namespace

DropFileResult ReadSfdoorsDat(std::string_view bytes, const DropFileNow& now) {
  DropFileResult result;
  result.flags.localDisplay = -1;
  result.info.lastCallDate = DateMmDdYy(now);
  LoginNow(result.info, now);
  result.info.timesOn = 1;
  ReadContext context{result.info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  return result;
}

std::string WriteSfdoorsDat(const CallerInfo& info, const SessionValues& session) {
  std::vector<std::string> lines = WriteLines(kFormat, {info, session});
  // Only the last line is dropped when empty. An empty line further up has to stay, since a line's
  // position is what identifies it.
  if (lines.back().empty()) lines.pop_back();
  return JoinCrLf(lines);
}
