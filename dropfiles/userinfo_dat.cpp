// USERINFO.DAT: up to 19 lines, each trimmed as read, over the DOOR.SYS beside it.
#include "dropfiles/drop_files.h"
#include "dropfiles/line_table.h"
#include "dropfiles/read_rules.h"
#include "platform/number_text.h"

namespace {

using CI = CallerInfo;

void LoginStamp(const std::string& line, ReadContext& c) {
  c.info.loginTime = Trim(Mid(line, 1, 5));
  c.info.loginMinute = LoginMinuteOf(c.info.loginTime);
}

const LineRule kUserinfoDat[] = {
    Text(1, &CI::userName),
    Text(2, &CI::baudText),
    Kept(3),
    Text(4, &CI::ansiNgText),
    {5, Conv::FlagY1, &CI::errorCorrecting},
    Text(6, &CI::loginStamp, LoginStamp),
    Kept(7),
    {8, Conv::TimeLeft},
    Kept(9),
    {10, Conv::KeptNumber},
    {11, Conv::KeptNumber},
    Kept(12),
    {13, Conv::KeptNumber},
    Kept(14),
    Text(15, &CI::alias),
    Kept(16),
    {17, Conv::KeptNumber32},
    {18, Conv::KeptNumber32},
    Text(19, &CI::lastNewFilesScan),
};
constexpr LineFormat kFormat{kUserinfoDat, 19, true};

}  // namespace

DropFileResult ReadUserinfoDat(std::string_view bytes, DropFileResult overDoorSys) {
  DropFileResult result = std::move(overDoorSys);
  const DropFileNow now{};  // every line this format names is in the file
  const std::string doorSysLogin = result.info.loginTime;
  ReadContext context{result.info, result.flags, now};
  ReadLines(kFormat, bytes, context);
  // Without a login stamp the DOOR.SYS login time stands, so the time used stays countable.
  if (result.info.loginTime.empty()) {
    result.info.loginTime = doorSysLogin;
    result.info.loginMinute = LoginMinuteOf(doorSysLogin);
  }
  return result;
}

std::string WriteUserinfoDat(const CallerInfo& info, const SessionValues& session) {
  return JoinCrLf(WriteLines(kFormat, {info, session}));
}
