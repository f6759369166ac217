#include "game/circuit_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "door/shared_file.h"
#include "game/wrestler_record.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

constexpr std::string_view kMagic = "tanglemat-circuit-journal 1";
// player.dat by its name here: its unit includes this one, for the recovery before a result.
constexpr const char* kPlayers = "player.dat";
// player.dat read this many records at a time when the batch's owners are looked for.
constexpr size_t kOwnerScan = 1000;
constexpr const char* kHex = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const size_t end = std::min(line.find(' '), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

bool ToNumber(std::string_view word, int64_t& value) {
  const auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), value);
  return err == std::errc() && end == word.data() + word.size();
}

std::array<int64_t, 3> CountersOf(const WrestlerRecord& r) {
  return {CounterValue(r.Wins), CounterValue(r.Losses), CounterValue(r.Score)};
}

void SetCounters(WrestlerRecord& r, const std::array<int64_t, 3>& counters) {
  r.Wins = CounterField(counters[0]);
  r.Losses = CounterField(counters[1]);
  r.Score = CounterField(counters[2]);
}

// A wrestler at "before" counted again through the batch's bouts of his, as the apply counted
// them, so that his record ends byte for byte as the apply left it: a counter a bout did not
// touch keeps its stored text ("0   " and " 0  " are one value, not one record). Should the
// bouts not give "after", the journal's figures are written.
void CountAgain(WrestlerRecord& r, const JournalChange& c, const std::vector<BoutBytes>& bouts) {
  for (const BoutBytes& bytes : bouts) {
    const std::optional<BoutRecord> bout = DecodeBout(bytes.data());
    if (!bout || Trim(bout->opponentOwner) != c.owner ||
        TrimRight(bout->opponent.WrestlerName) != c.wrestler) {
      continue;
    }
    CountMatchResult(r, bout->opponentStrength, bout->callerStrength);
  }
  if (CountersOf(r) != c.after) SetCounters(r, c.after);
}

WrestlerRecord ReadAt(const LockedRecordFile& file, int32_t n) {
  RecordBytes bytes{};
  file.ReadRecord(n, bytes.data());
  return DecodeRecord(bytes.data());
}

bool Holds(const WrestlerRecord& r, std::string_view owner, std::string_view wrestler) {
  return TrimRight(r.OwnerName) == owner && TrimRight(r.WrestlerName) == wrestler;
}

// The record holding owner's wrestler: hint when it still does, else the owner's (one wrestler
// per owner) if it is that wrestler; 0 when he is not stored.
int32_t Locate(const LockedRecordFile& file, int32_t hint, std::string_view owner,
               std::string_view wrestler) {
  if (hint >= 1 && hint <= file.Count() && Holds(ReadAt(file, hint), owner, wrestler)) return hint;
  const std::string wanted = TrimRight(FixedField(owner, 30));
  const std::optional<int32_t> n = FindRecord(file, 1000, [&](std::string_view record) {
    return TrimRight(record.substr(0, 30)) == wanted;
  });
  return n && Holds(ReadAt(file, *n), owner, wrestler) ? *n : 0;
}

// A record file's records, a record cut short counted as none (the bout log's next append cuts
// it off).
int64_t RecordsIn(const char* name) {
  struct stat st {};
  if (stat(name, &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size) / static_cast<int64_t>(kBoutRecordSize);
}

bool JournalExists() {
  struct stat st {};
  return stat(kCircuitJournalName, &st) == 0;
}

void RemoveJournal() {
  if (unlink(kCircuitJournalName) != 0 && errno != ENOENT) {
    ThrowFileFault(errno, kCircuitJournalName, kLocationCircuit);
  }
}

void WriteJournal(const ApplyJournal& journal) {
  const std::string text = EncodeApplyJournal(journal);
  ReplaceFileStreamed(
      kCircuitJournalName, [&](const FileSink& write) { write(text); }, Durability::Synced,
      WhenFolderClosed::Fail);
}

LockedRecordFile OpenPlayers() {
  return OpenSharedRecordFile(kPlayers, LockedRecordFile::Mode::Write, kWrestlerRecordSize,
                              kLocationPlayerFile);
}

}  // namespace

std::string EncodeApplyJournal(const ApplyJournal& j) {
  std::ostringstream out;
  out << kMagic << '\n' << "keep " << j.keep << '\n' << "bouts-before " << j.boutsBefore << '\n';
  for (const JournalChange& c : j.changes) {
    out << "change " << c.record << ' ' << PercentEncode(c.owner) << ' '
        << PercentEncode(c.wrestler);
    for (const int64_t v : c.before) out << ' ' << v;
    for (const int64_t v : c.after) out << ' ' << v;
    out << '\n';
  }
  for (const auto& [origin, applied] : j.applied)
    out << "applied " << origin << ' ' << applied << '\n';
  for (const BoutBytes& bout : j.bouts) {
    std::string hex(bout.size() * 2, '0');
    for (size_t i = 0; i < bout.size(); ++i) {
      hex[2 * i] = kHex[bout[i] >> 4];
      hex[2 * i + 1] = kHex[bout[i] & 15];
    }
    out << "bout " << hex << '\n';
  }
  out << "end\n";
  return out.str();
}

namespace {

std::optional<JournalChange> ParseChange(const std::vector<std::string_view>& w) {
  int64_t n = 0;
  const std::optional<std::string> owner = PercentDecode(w[2]), wrestler = PercentDecode(w[3]);
  if (!ToNumber(w[1], n) || !owner || !wrestler) return std::nullopt;
  JournalChange c{ClampInt32(n), *owner, *wrestler, {}, {}};
  for (size_t i = 0; i < 3; ++i) {
    if (!ToNumber(w[4 + i], c.before[i]) || !ToNumber(w[7 + i], c.after[i])) return std::nullopt;
  }
  return c;
}

std::optional<BoutBytes> ParseBoutHex(std::string_view hex) {
  BoutBytes bout{};
  if (hex.size() != bout.size() * 2) return std::nullopt;
  for (size_t i = 0; i < bout.size(); ++i) {
    const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bout[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return bout;
}

// One line after the first into j; false for one that is not a journal's.
bool ParseJournalLine(const std::vector<std::string_view>& w, ApplyJournal& j) {
  int64_t n = 0;
  if (w.empty()) return false;
  if (w[0] == "keep" && w.size() == 2 && ToNumber(w[1], n) && n > 0) {
    j.keep = ClampInt32(n);
  } else if (w[0] == "bouts-before" && w.size() == 2 && ToNumber(w[1], n) && n >= 0) {
    j.boutsBefore = n;
  } else if (w[0] == "change" && w.size() == 10) {
    std::optional<JournalChange> c = ParseChange(w);
    if (!c) return false;
    j.changes.push_back(std::move(*c));
  } else if (w[0] == "applied" && w.size() == 3 && ToNumber(w[2], n)) {
    j.applied.emplace_back(std::string(w[1]), n);
  } else if (w[0] == "bout" && w.size() == 2) {
    const std::optional<BoutBytes> bout = ParseBoutHex(w[1]);
    if (!bout) return false;
    j.bouts.push_back(*bout);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::optional<ApplyJournal> ParseApplyJournal(std::string_view text) {
  ApplyJournal j;
  bool first = true, ended = false;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (ended) return std::nullopt;  // nothing after the end
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
    } else if (line == "end") {
      ended = true;
    } else if (!ParseJournalLine(SplitWords(line), j)) {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return j;
}

int ApplyCircuitEvents(const std::vector<CircuitEvent>& events, const CircuitState& state,
                       int64_t nowMillis, int32_t keep) {
  const LockedRecordFile file = OpenPlayers();
  RecoverCircuitJournal(file);
  ApplyJournal journal;
  journal.keep = keep;
  journal.boutsBefore = RecordsIn(kBoutLogName);
  std::vector<WrestlerRecord> changed;  // beside journal.changes
  std::vector<BoutRecord> bouts;
  // The batch's owners found in one pass over player.dat rather than one search per bout.
  std::map<std::string, int32_t> records;  // trimmed owner -> his first record
  const auto stored = [](std::string_view owner) { return TrimRight(FixedField(owner, 30)); };
  for (const CircuitEvent& event : events) {
    records.emplace(stored(Trim(event.bout.opponentOwner)), 0);
  }
  std::vector<uint8_t> block(kOwnerScan * kWrestlerRecordSize);
  const int32_t count = file.Count();
  for (int32_t first = 1; first <= count; first += static_cast<int32_t>(kOwnerScan)) {
    const size_t n = std::min<size_t>(kOwnerScan, static_cast<size_t>(count - first) + 1);
    file.ReadRecords(first, n, block.data());
    for (size_t i = 0; i < n; ++i) {
      const auto* owner = reinterpret_cast<const char*>(block.data() + i * kWrestlerRecordSize);
      const auto found = records.find(TrimRight(std::string_view(owner, 30)));
      if (found != records.end() && found->second == 0) {
        found->second = first + static_cast<int32_t>(i);
      }
    }
  }
  std::map<std::pair<std::string, std::string>, size_t> changeOf;  // -> index in changed
  for (const CircuitEvent& event : events) {
    const std::string owner = Trim(event.bout.opponentOwner);
    const std::string wrestler = TrimRight(event.bout.opponent.WrestlerName);
    auto [it, added] = changeOf.emplace(std::make_pair(owner, wrestler), changed.size());
    if (added) {
      const int32_t n = records[stored(owner)];
      if (n == 0 || !Holds(ReadAt(file, n), owner, wrestler)) {
        changeOf.erase(it);
        continue;  // not stored here (any more): nothing to count
      }
      changed.push_back(ReadAt(file, n));
      journal.changes.push_back({n, owner, wrestler, CountersOf(changed.back()), {}});
    }
    const size_t at = it->second;
    CountMatchResult(changed[at], event.bout.opponentStrength, event.bout.callerStrength);
    BoutRecord bout = event.bout;
    bout.callerHome = event.origin;
    bout.opponentHome.clear();
    bout.opponentRecord = journal.changes[at].record;
    bout.localMillis = nowMillis;
    journal.bouts.push_back(EncodeBout(bout));
    bouts.push_back(std::move(bout));
  }
  for (size_t i = 0; i < changed.size(); ++i) journal.changes[i].after = CountersOf(changed[i]);
  for (const CircuitEvent& event : events) {
    const OriginState* o = FindOrigin(state, event.origin);
    const bool listed = std::any_of(journal.applied.begin(), journal.applied.end(),
                                    [&](const auto& a) { return a.first == event.origin; });
    if (o != nullptr && !listed) journal.applied.emplace_back(o->address, o->applied);
  }

  WriteJournal(journal);
  for (size_t i = 0; i < changed.size(); ++i) {
    file.WriteRecord(journal.changes[i].record, EncodeRecord(changed[i]).data());
  }
  for (const BoutRecord& bout : bouts) AppendBout(bout, keep);
  WriteCircuitState(state);
  RemoveJournal();
  return static_cast<int>(bouts.size());
}

void RecoverCircuitJournal(const LockedRecordFile& playerFile) {
  if (!JournalExists()) return;
  const std::optional<std::string> text = ReadWholeFile(kCircuitJournalName, size_t{64} << 20);
  if (!text) {
    if (errno == ENOENT) return;
    ThrowFileFault(errno, kCircuitJournalName, kLocationCircuit);
  }
  const std::optional<ApplyJournal> journal = ParseApplyJournal(*text);
  // Renamed in whole, so one that does not read is not ours to finish: left for the sysop.
  if (!journal) {
    throw FileFault(kBadFileMode, kLocationCircuit,
                    std::string(kCircuitJournalName) + ": not a whole journal");
  }
  for (const JournalChange& c : journal->changes) {
    const int32_t n = Locate(playerFile, c.record, c.owner, c.wrestler);
    if (n == 0) continue;
    WrestlerRecord r = ReadAt(playerFile, n);
    if (CountersOf(r) != c.before) continue;  // at "after", or changed since: left
    CountAgain(r, c, journal->bouts);
    playerFile.WriteRecord(n, EncodeRecord(r).data());
  }
  // Bouts: those appended before the kill are among the records since the batch began (with
  // any other node's bouts of the time); the rest are appended now, in order.
  int64_t since = RecordsIn(kBoutLogName) - journal->boutsBefore;
  if (since < 0) {  // rotated meanwhile: bouts.dat began again, the rest are in bouts.old
    since = RecordsIn(kBoutLogName) +
            std::max<int64_t>(0, RecordsIn(kOldBoutLogName) - journal->boutsBefore);
  }
  std::map<BoutBytes, int64_t> appended;
  ForEachBoutImageNewestFirst(ClampInt32(since), [&](const uint8_t* record) {
    BoutBytes bytes{};
    std::memcpy(bytes.data(), record, bytes.size());
    ++appended[bytes];
    return true;
  });
  for (const BoutBytes& bytes : journal->bouts) {
    if (const auto there = appended.find(bytes); there != appended.end() && there->second > 0) {
      --there->second;
      continue;
    }
    if (const std::optional<BoutRecord> bout = DecodeBout(bytes.data())) {
      AppendBout(*bout, journal->keep);
    }
  }
  CircuitState state = ReadCircuitState();
  for (const auto& [origin, applied] : journal->applied) MarkApplied(state, origin, applied);
  WriteCircuitState(state);
  RemoveJournal();
}

void RecoverCircuitJournal() {
  if (!JournalExists()) return;
  const LockedRecordFile file = OpenPlayers();
  RecoverCircuitJournal(file);
}
