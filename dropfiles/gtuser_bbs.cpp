// GTUSER.BBS: one line of blank-separated fields; read only.
#include <algorithm>

#include "dropfiles/drop_files.h"
#include "dropfiles/read_rules.h"
#include "dropfiles/text_lines.h"
#include "platform/error_codes.h"
#include "platform/number_text.h"

namespace {

// The first character codes the security level.
int32_t SecurityFromCharacter(unsigned char c) {
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

// 1-based position of the first blank at or after from, 0 when there is none.
size_t BlankFrom(const std::string& line, size_t from) {
  if (from < 1 || from > line.size()) return 0;
  const size_t at = line.find(' ', from - 1);
  return at == std::string::npos ? 0 : at + 1;
}

int16_t AtLeastOne(std::string_view text) {
  const int16_t v = Int16Value(text);
  return v <= 0 ? 1 : v;
}

}  // namespace

DropFileResult ReadGtuserBbs(std::string_view bytes, std::string_view configLine5,
                             std::string_view configLine6, const DropFileNow& now) {
  DropFileResult result;
  CallerInfo& info = result.info;
  const std::vector<std::string> lines = SplitLines(bytes, 1);
  if (lines.empty()) {
    result.outcome = ReadOutcome::Fault;
    result.location = kLocationGtuserBbs;
    result.errorNumber = kInputPastEnd;
    return result;
  }
  const std::string line = Trim(lines[0]);

  // B1..B9: B7 is the first blank at or after B6 + 2 (the date field is never empty); the
  // others each the next blank after the previous one.
  size_t blank[10] = {};
  for (int k = 1; k <= 9; ++k) {
    const size_t from = k == 1 ? 1 : blank[k - 1] + (k == 7 ? 2 : 1);
    blank[k] = BlankFrom(line, from);
    if (blank[k] == 0) {
      result.outcome = ReadOutcome::Fault;
      result.location = kLocationGtuserBbs;
      result.errorNumber = kIllegalFunctionCall;
      return result;
    }
  }
  auto field = [&](int k) { return Trim(Mid(line, blank[k], blank[k + 1] - blank[k])); };

  info.securityLevel = SecurityFromCharacter(static_cast<unsigned char>(line[0]));
  info.firstName = field(1);
  info.lastName = field(2) == ";" ? " " : field(2);
  const std::string speed = field(4);
  const size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    info.dteRate = TrimLeft(speed.substr(0, comma));
    info.baudText = TrimRight(speed.substr(comma + 1));
  } else {
    info.baudText = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) {
    info.baudText = "LOCAL";
    result.flags.localMode = 1;
  }
  if (field(5) == "ANSI") result.flags.colourMode = -1;
  info.lastCallDate = field(6);
  const int16_t minutesA = Int16Value(field(7));
  const int16_t minutesB = Int16Value(field(8));
  info.loginTime = Right(line, 5);
  info.loginMinute = LoginMinuteOf(info.loginTime);

  info.userName = JoinName(info.firstName, info.lastName);
  // A call begun before midnight has been on since then, not for a negative time.
  int elapsed = now.hour * 60 + now.minute - info.loginMinute;
  if (elapsed < 0) elapsed += 1440;
  info.minutesAllowed = ClampInt16(static_cast<int64_t>(std::min(minutesA, minutesB)) - elapsed);
  result.flags.localDisplay = -1;
  info.comPort = AtLeastOne(configLine5);
  info.node = AtLeastOne(configLine6);
  return result;
}
