#include "game/circuit_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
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
constexpr const char* kHex = "0123456789abcdef";
// Bouts looked for among the newest beyond the journal's own, for those other nodes appended
// since.
constexpr int32_t kBoutSearchSlack = 256;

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
  out << kMagic << '\n' << "keep " << j.keep << '\n';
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

std::optional<ApplyJournal> ParseApplyJournal(std::string_view text) {
  ApplyJournal j;
  bool first = true, ended = false;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (ended) return std::nullopt;
    if (first) {
      if (line != kMagic) return std::nullopt;
      first = false;
      continue;
    }
    const std::vector<std::string_view> w = SplitWords(line);
    if (w.empty()) return std::nullopt;
    int64_t n = 0;
    if (w[0] == "end" && w.size() == 1) {
      ended = true;
    } else if (w[0] == "keep" && w.size() == 2 && ToNumber(w[1], n) && n > 0) {
      j.keep = ClampInt32(n);
    } else if (w[0] == "change" && w.size() == 10) {
      JournalChange c;
      const std::optional<std::string> owner = PercentDecode(w[2]), wrestler = PercentDecode(w[3]);
      if (!ToNumber(w[1], n) || !owner || !wrestler) return std::nullopt;
      c.record = ClampInt32(n);
      c.owner = *owner;
      c.wrestler = *wrestler;
      for (size_t i = 0; i < 3; ++i) {
        if (!ToNumber(w[4 + i], c.before[i]) || !ToNumber(w[7 + i], c.after[i])) {
          return std::nullopt;
        }
      }
      j.changes.push_back(std::move(c));
    } else if (w[0] == "applied" && w.size() == 3 && ToNumber(w[2], n)) {
      j.applied.emplace_back(std::string(w[1]), n);
    } else if (w[0] == "bout" && w.size() == 2 && w[1].size() == kBoutRecordSize * 2) {
      BoutBytes bout{};
      for (size_t i = 0; i < bout.size(); ++i) {
        const int high = HexDigit(w[1][2 * i]), low = HexDigit(w[1][2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bout[i] = static_cast<uint8_t>(high * 16 + low);
      }
      j.bouts.push_back(bout);
    } else {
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
  std::vector<WrestlerRecord> changed;  // beside journal.changes
  std::vector<BoutRecord> bouts;
  for (const CircuitEvent& event : events) {
    const std::string owner = Trim(event.bout.opponentOwner);
    const std::string wrestler = TrimRight(event.bout.opponent.WrestlerName);
    size_t at = 0;
    while (at < journal.changes.size() &&
           (journal.changes[at].owner != owner || journal.changes[at].wrestler != wrestler)) {
      ++at;
    }
    if (at == journal.changes.size()) {
      const int32_t n = Locate(file, 0, owner, wrestler);
      if (n == 0) continue;
      changed.push_back(ReadAt(file, n));
      journal.changes.push_back({n, owner, wrestler, CountersOf(changed.back()), {}});
    }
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
    SetCounters(r, c.after);
    playerFile.WriteRecord(n, EncodeRecord(r).data());
  }
  // Bouts: those whose bytes already stand among the newest were appended before the kill.
  std::set<BoutBytes> stored;
  const int32_t look = static_cast<int32_t>(journal->bouts.size()) + kBoutSearchSlack;
  ForEachBoutImageNewestFirst(look, [&](const uint8_t* record) {
    BoutBytes bytes{};
    std::memcpy(bytes.data(), record, bytes.size());
    stored.insert(bytes);
    return true;
  });
  for (const BoutBytes& bytes : journal->bouts) {
    if (stored.count(bytes) != 0) continue;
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
