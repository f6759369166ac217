#include "game/news.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "door/display.h"
#include "door/report_error.h"
#include "door/services.h"
#include "door/shared_file.h"
#include "game/bout_recording.h"
#include "game/game_io.h"
#include "game/replay.h"
#include "platform/clock.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

constexpr size_t kOwnerWidth = 30, kTimeAt = 32;

std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

std::string WhenText(int64_t localMillis) {
  const LocalTime t = BreakDown(localMillis);
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + std::to_string(t.year) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

void DrawNews(const std::vector<BoutRecord>& bouts) {
  ClearScreen(0);
  ShowLine(" While you were away, your wrestler was fought:", 14);
  NewLines(1);
  for (size_t i = 0; i < bouts.size(); ++i) {
    ShowLine(NewsLine(static_cast<int>(i + 1), bouts[i]), 3);
  }
  NewLines(1);
  ShowLine(" Type a bout's number to watch it again, or (ENTER) to go on: ", 12, 0);
}

}  // namespace

std::optional<int64_t> TakeLastVisit(const std::string& owner, int64_t now) {
  const LockedRecordFile file = OpenSharedRecordFile(kVisitsName, LockedRecordFile::Mode::Write,
                                                     kVisitRecordSize, kLocationVisits);
  const std::string wanted = FixedField(owner, kOwnerWidth);
  const std::optional<int32_t> found = FindRecord(
      file, 1000, [&](std::string_view r) { return r.substr(0, kOwnerWidth) == wanted; });
  std::array<uint8_t, kVisitRecordSize> bytes{};
  std::optional<int64_t> last;
  if (found) {
    file.ReadRecord(*found, bytes.data());
    uint64_t t = 0;
    for (size_t i = 0; i < 8; ++i) t |= static_cast<uint64_t>(bytes[kTimeAt + i]) << (8 * i);
    last = static_cast<int64_t>(t);
  }
  std::memcpy(bytes.data(), wanted.data(), kOwnerWidth);
  bytes[30] = bytes[31] = ' ';
  for (size_t i = 0; i < 8; ++i) {
    bytes[kTimeAt + i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (8 * i));
  }
  // One record, written in place or appended: a kill leaves it whole or the old one.
  file.WriteRecord(found ? *found : static_cast<int32_t>(file.Length() / kVisitRecordSize) + 1,
                   bytes.data());
  return last;
}

std::vector<BoutRecord> BoutsSince(const std::string& owner, int64_t since, int32_t keep) {
  std::vector<BoutRecord> found;
  ForEachBoutImageNewestFirst(keep, [&](const uint8_t* record) {
    // The log is in the order the nodes wrote it: the first bout before the visit ends it.
    if (BoutTimeOf(record) < since) return false;
    if (BoutOpponentOwnerOf(record) != owner) return true;
    if (std::optional<BoutRecord> bout = DecodeBout(record)) {
      // Owners are told apart by board as well: a bout applied from another board is news
      // whoever's name its caller has, and a local caller's bout against another board's
      // wrestler of the same owner name is not this owner's.
      const bool his = bout->opponentHome.empty();
      const bool byAnother = !bout->callerHome.empty() || bout->callerOwner != owner;
      if (his && byAnother) found.push_back(std::move(*bout));
    }
    return found.size() < static_cast<size_t>(kNewsLines);
  });
  return found;
}

std::string NewsLine(int number, const BoutRecord& bout) {
  const std::string result = bout.winner == BoutWinner::Opponent ? "^you WON^"
                             : bout.winner == BoutWinner::Caller ? "`you LOST`"
                                                                 : "a draw";
  const std::string head =
      "[^" + FixedField(NumberText(number), 3) + "^] " + WhenText(bout.localMillis) + "  ";
  if (bout.callerHome.empty()) {
    return head + "node" + FixedField(NumberText(bout.node), 4) + "  " +
           FixedField(TrimRight(bout.caller.WrestlerName), 24) + " " + result;
  }
  // Fought on another board: its address where the node stands, the name giving way to a long
  // address so that the line stays within 79 columns (an address is 23 characters at most).
  const std::string at = ("at " + bout.callerHome).substr(0, 26);
  const size_t width = std::max<size_t>(8, at.size());
  return head + FixedField(at, width) + "  " +
         FixedField(TrimRight(bout.caller.WrestlerName), std::min<size_t>(24, 44 - width)) + " " +
         result;
}

void ShowNewsAfterWelcome(const std::string& owner) {
  std::vector<BoutRecord> bouts;
  try {
    const std::optional<int64_t> last = TakeLastVisit(owner, TheClock().LocalMillis());
    if (!last) return;
    bouts = BoutsSince(owner, *last, BoutsKept());
  } catch (const FileFault& fault) {
    LogError(fault.location, fault.errorNumber);
    return;
  }
  if (bouts.empty()) return;
  for (;;) {
    DrawNews(bouts);
    const double typed = NumericValue(AskLine());
    if (typed < 1 || typed > static_cast<double>(bouts.size())) return;
    const BoutRecord& bout = bouts[static_cast<size_t>(RoundHalfEven(typed)) - 1];
    if (!bout.replayable) continue;
    ReplayBout(bout, CallerReplayWait);
  }
}

void NoteFirstVisit(const std::string& owner) {
  try {
    TakeLastVisit(owner, TheClock().LocalMillis());
  } catch (const FileFault& fault) {
    LogError(fault.location, fault.errorNumber);
  }
}
