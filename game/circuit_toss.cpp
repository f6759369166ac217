/*
 * Works through the circuit files in the inbound: each is checked, then season files are handled,
 * then bundles by origin and file sequence, and a hub passes them on to its other links. A
 * bundle's events are judged by the state's numbering rules, gathered in batch_ and applied by
 * Flush. All steps share one CircuitState, read when the Toss is built, so the journal must be
 * recovered before that. The state is written before a handled file is removed, so a run cut short
 * meets the file again.
 */
#include "game/circuit_toss.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "game/circuit_cards.h"
#include "game/circuit_file.h"
#include "game/circuit_journal.h"
#include "game/circuit_pack.h"
#include "game/circuit_state.h"
#include "game/circuit_travel.h"
#include "platform/error_codes.h"
#include "platform/files.h"

namespace {

// Events applied under one journal: a batch's journal holds a 2 KB line per bout.
constexpr size_t kApplyBatch = 512;

// The header is kept from the check so that files can be sorted without reading them again.
struct Candidate {
  std::string path, name;
  CircuitHeader header;
};

// The names the mailer left whole in the inbound: regular files of a circuit file's name, in
// name order (a dot name is one still being written).
std::vector<std::string> InboundNames(const std::string& inbound) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(inbound, error);
  if (error) {
    errno = error.value();
    ThrowFileFault(errno, "read the inbound " + inbound, kLocationCircuit);
  }
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!IsCircuitFileName(name)) continue;
    std::error_code ignored;
    // is_regular_file follows symbolic links, so a link to a regular file would pass without the
    // second test.
    if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
    names.push_back(name);
  }
  // A directory lists its entries in no set order; sorting makes the order of checks and messages
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// A file already gone counts as removed.
void Remove(const std::string& path) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    ThrowFileFault(errno, "remove " + path, kLocationCircuit);
  }
}

// One run over the inbound. The configuration and the message stream are held by reference and
// have to outlive it.
class Toss {
 public:
  Toss(const CircuitConfig& config, int64_t nowMillis, int32_t keep, std::ostream& err)
      : config_(config),
        own_(AddressText(config.address)),
        now_(nowMillis),
        keep_(keep),
        err_(err),
        state_(ReadCircuitState()) {}

  TossSummary Run() {
    RetryAttaches(config_, state_);
    std::vector<Candidate> seasons, bundles;
    // All files are checked before one is applied, because the order of work comes from their
    // headers, not their names.
    for (const std::string& name : InboundNames(config_.inbound)) {
      Candidate c{config_.inbound + "/" + name, name, {}};
      if (!Check(c)) continue;
      (c.header.kind == CircuitFileKind::Season ? seasons : bundles).push_back(std::move(c));
    }
    // Season accepts only the season right after the current one: with the board in 3, files for 4
    // and 5 both work in this order, while 5 first would be set aside.
    std::sort(seasons.begin(), seasons.end(), [](const Candidate& a, const Candidate& b) {
      return a.header.newSeason < b.header.newSeason;
    });
    // Seasons come before bundles, so that bundles of a season started here match the season test
    // below.
    for (const Candidate& c : seasons) Season(c);
    // Rising sequence keeps events in line, so fewer are held. It also suits Relay, which skips a
    // sequence at or below the last one passed on. The name settles the order of two copies.
    std::sort(bundles.begin(), bundles.end(), [](const Candidate& a, const Candidate& b) {
      return std::tie(a.header.origin, a.header.sequence, a.name) <
             std::tie(b.header.origin, b.header.sequence, b.name);
    });
    for (const Candidate& c : bundles) {
      if (c.header.season != state_.season) {
        Aside(c.path, "of season " + std::to_string(c.header.season) +
                          ", this board is in season " + std::to_string(state_.season));
        continue;
      }
      Bundle(c);
    }
    // Files set aside hand state_ to SetAside without a write of their own, so the state is saved
    // once more at the end.
    WriteCircuitState(state_);
    return summary_;
  }

 private:
  void Aside(const std::string& path, const std::string& reason) {
    SetAside(path, reason, now_, state_, err_);
    ++summary_.setAside;
  }

  // Whole, of a known version, of this circuit and from another board; anything else set aside.
  bool Check(Candidate& c) {
    CircuitCheck check;
    // A read fault says nothing against the file itself, so it stays for the next toss instead of
    // being set aside.
    try {
      check = ReadCircuitFile(c.path, {});
    } catch (const FileFault& fault) {
      err_ << "tanglemat: " << c.name << " left in the inbound: " << fault.what() << '\n';
      return false;
    }
    // Each test runs only while reason is empty: the first problem is the one reported, and the
    // header is not touched when there is none.
    std::string reason = check.problem;
    if (reason.empty() && !check.header) reason = "no header";
    if (reason.empty() && check.header->circuit != config_.name) {
      reason = "of the circuit " + check.header->circuit + ", not " + config_.name;
    }
    if (reason.empty() && check.header->origin == own_) reason = "says it is from this board";
    if (!reason.empty()) {
      Aside(c.path, reason);
      return false;
    }
    c.header = *check.header;
    return true;
  }

  // A hub passes each file on once, to every link but the one it is from.
  void Relay(const Candidate& c) {
    if (!config_.relay) return;
    OriginState& o = OriginOf(state_, c.header.origin);
    // With relayed at 9, file 9 is skipped and 10 goes out, so a second copy is not sent round
    // again.
    if (c.header.sequence <= o.relayed) return;
    // Built from the header, as the name in the inbound may have been changed on arrival, such as
    // by an added .1.
    const std::string name = CircuitFileName(c.header);
    for (const CircuitLink& link : config_.links) {
      const std::string address = AddressText(link.address);
      if (address == c.header.origin) continue;
      SendToLink(link, c.path, name, state_);
      LinkState& l = LinkOf(state_, address);
      l.lastOutName = name;
      l.lastOutMillis = now_;
    }
    // Looked up again instead of using o, as SendToLink is handed the whole state in between.
    OriginOf(state_, c.header.origin).relayed = c.header.sequence;
  }

  // The sequence only rises, while the name and time are those of the last file taken in, even an
  // older one.
  void NoteIn(const Candidate& c) {
    OriginState& o = OriginOf(state_, c.header.origin);
    o.fileSequence = std::max(o.fileSequence, c.header.sequence);
    o.lastInName = c.name;
    o.lastInMillis = now_;
  }

  void Season(const Candidate& c) {
    const std::string coordinator = AddressText(config_.coordinator);
    const int32_t next = state_.season + 1;
    if (c.header.origin != coordinator) {
      Aside(c.path,
            "a season file from " + c.header.origin + ", not the coordinator " + coordinator);
      return;
    }
    if (c.header.newSeason > next) {
      Aside(c.path, "starts season " + std::to_string(c.header.newSeason) +
                        ", this board is in season " + std::to_string(state_.season));
      return;
    }
    ++summary_.files;
    // A file for the current or an earlier season starts nothing: it is only noted and removed.
    if (c.header.newSeason == next) {
      Relay(c);
      StartCircuitSeason(config_.address, state_, next);
      LogCircuit(c.name, "season " + std::to_string(next) + " started", now_);
    }
    NoteIn(c);
    WriteCircuitState(state_);
    Remove(c.path);
  }

  // Arrive has already counted these events as applied in state_, so the batch must be flushed
  // before the state is written. Otherwise a kill in between would leave them counted but never
  // applied.
  void Flush() {
    if (batch_.empty()) return;
    summary_.applied += ApplyCircuitEvents(batch_, state_, now_, keep_);
    batch_.clear();
  }

  void Event(const std::string& origin, const CircuitEvent& e) {
    // A bundle may carry events for other boards, and an event counts only when it comes from the
    // board that made the bundle.
    if (e.destination != own_ || e.origin != origin) return;
    switch (FateOf(state_, origin, e.sequence)) {
      case EventFate::Duplicate:
        ++summary_.duplicates;
        return;
      case EventFate::Hold:
        HoldEvent(state_, {origin, own_, e.sequence, CircuitEventLine(e)});
        ++summary_.held;
        return;
      case EventFate::Apply:
        break;
    }
    // The text is left empty because the first event returned is e itself, at hand already; the
    // held ones follow from index 1.
    const std::vector<StoredEvent> ready = Arrive(state_, {origin, own_, e.sequence, ""});
    batch_.push_back(e);
    for (size_t i = 1; i < ready.size(); ++i) {
      std::optional<CircuitEvent> held = ParseCircuitEventLine(ready[i].text);
      if (!held) continue;  // a state line this program did not write: counted, not applied
      // Origin, destination and sequence are taken from the state, whose numbers decided that this
      // event is due.
      held->origin = ready[i].origin;
      held->destination = ready[i].destination;
      held->sequence = ready[i].sequence;
      batch_.push_back(std::move(*held));
    }
    // Tested after the whole run of held events is added, so a batch can exceed the limit: 511
    // waiting and 3 ready make 514.
    if (batch_.size() >= kApplyBatch) Flush();
  }

  // Marks addressed to other boards are ignored. Acks and resends speak of events this board sent
  // to the origin, issued marks of those the origin sent here.
  void Bundle(const Candidate& c) {
    const std::string origin = c.header.origin;
    CircuitVisitor visit;
    visit.event = [&](const CircuitEvent& e) { Event(origin, e); };
    visit.ack = [&](const CircuitMark& m) {
      if (m.address == own_) NoteAck(state_, origin, m.sequence);
    };
    visit.issued = [&](const CircuitMark& m) {
      if (m.address == own_) NoteIssued(state_, origin, m.sequence);
    };
    visit.resend = [&](const CircuitMark& m) {
      if (m.address == own_) NoteResend(state_, origin, m.sequence);
    };
    CircuitCheck read;
    if (c.header.sequence > StoredCardsVersion(origin)) {
      // Newer cards: one read of the file streams them into the home's new card file and
      // applies the events on the way (a second run of the producer reads the cards alone).
      int64_t cards = 0;
      bool visited = false;
      ReplaceHomeCards({origin, c.header.board, c.header.sequence}, [&](const auto& put) {
        // Reset on each run of the producer, so a second run does not count the cards twice.
        cards = 0;
        // The second run gets an empty visitor: the events were taken on the first, and passing
        // them again would count them as duplicates.
        CircuitVisitor withCards = visited ? CircuitVisitor{} : visit;
        withCards.card = [&](const CircuitCard& card) {
          if (card.home != origin) return;  // a board speaks for its own wrestlers only
          put(card);
          ++cards;
        };
        read = ReadCircuitFile(c.path, withCards);
        visited = true;
        // Changed since it was checked: the old cards stay, and the toss says why.
        if (!read.problem.empty()) {
          throw FileFault(kBadFileMode, kLocationCircuit, c.name + ": " + read.problem);
        }
      });
      summary_.cards += cards;
    } else {
      read = ReadCircuitFile(c.path, visit);
    }
    // Applies what is left below the batch limit, before either write of the state below.
    Flush();
    if (!read.problem.empty()) {  // changed since it was checked
      // Events read before the problem showed are applied by now, so their numbers are saved
      // before the file is moved.
      WriteCircuitState(state_);
      Aside(c.path, read.problem);
      return;
    }
    ++summary_.files;
    NoteIn(c);
    // Relay needs the file in place and changes the state, so it comes before both the write and
    // the removal.
    Relay(c);
    WriteCircuitState(state_);
    Remove(c.path);
  }

  const CircuitConfig& config_;
  const std::string own_;
  const int64_t now_;
  const int32_t keep_;
  std::ostream& err_;
  CircuitState state_;
  // Events counted in state_ but not yet applied; it has to be empty whenever state_ is written.
  std::vector<CircuitEvent> batch_;
  TossSummary summary_;
};

}  // namespace

TossSummary TossCircuit(const CircuitConfig& config, int64_t nowMillis, int32_t keep,
                        std::ostream& err) {
  // The folder is made first, as the journal and the state are looked for only after it.
  MakeCircuitFolder(kCircuitFolder);
  // A toss killed half-way through a batch is finished before the state is read.
  RecoverCircuitJournal();
  return Toss(config, nowMillis, keep, err).Run();
}
