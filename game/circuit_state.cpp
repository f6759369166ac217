/*
 * Turns the circuit state into text and back, and holds the numbering rules by which an event is
 * applied once and in order. Incoming events go through Arrive, which applies, holds or drops them
 * by the origin's applied number. Outgoing ones get their number in IssueEvent and stay in kept
 * until NoteAck drops them. Apart from ReadCircuitState and WriteCircuitState, the functions
 * change only the state they are given, so nothing lasts until the caller writes it. EventsToSend
 * has to run before MarkAllSent, which moves the sent numbers it selects by.
 */
#include "game/circuit_state.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>

#include "platform/error_codes.h"
#include "platform/files.h"

namespace {

// The whole first line must equal this, version number included, so a file of another version is
// refused instead of half understood.
constexpr std::string_view kMagic = "tanglemat-circuit-state 1";
// A state of more than this is not one this program wrote (kept events are 2 KB each).
constexpr size_t kMaxStateBytes = size_t{256} << 20;

std::string OrNone(const std::string& text) {
  return text.empty() ? "-" : text;
}

std::string FromNone(std::string_view text) {
  return text == "-" ? std::string() : std::string(text);
}

// A line taken apart word by word; the rest of it is a name, a path or an event's text.
struct Words {
  // What is still unread. It is a view into the caller's text, which has to outlive it.
  std::string_view line;
  // Once false it stays false, so a parser can read all its fields and test once at the end.
  bool ok = true;

  // Takes the next word and leaves the space after it: " applied 17" gives "applied" and leaves "
  // 17".
  std::string_view Next() {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      ok = false;
      line = {};
      return {};
    }
    line.remove_prefix(start);
    // The last word has no space after it; min turns the npos of that search into the line's
    // length.
    const size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
  }
  // The word must be a number to its last character: "17x" stops at the x and fails, "-1" parses
  // but is refused, and a value too big for 64 bits fails too.
  int64_t Number() {
    const std::string_view word = Next();
    int64_t value = 0;
    const auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (err != std::errc() || end != word.data() + word.size() || value < 0) ok = false;
    return value;
  }
  void Expect(std::string_view key) {
    if (Next() != key) ok = false;
  }
  // Keeps inner spaces, so a path with spaces survives. It does not move line on, so it has to be
  // the last read of a line.
  std::string Rest() {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      ok = false;
      return {};
    }
    return std::string(line.substr(start));
  }
};

// The return type follows the vector's constness: a const state yields a const pointer, so one
// template serves both the Find and the make-on-first-use functions.
template <typename Records>
auto FindIn(Records& records, std::string_view address) -> decltype(records.data()) {
  for (auto& r : records) {
    if (r.address == address) return &r;
  }
  return nullptr;
}

// A new record goes to the end, and push_back may move the others: a reference got earlier from
// the same vector must not be used after a call that adds one.
template <typename Record>
Record& RecordIn(std::vector<Record>& records, std::string_view address) {
  if (Record* found = FindIn(records, address)) return *found;
  records.push_back(Record{});
  records.back().address = std::string(address);
  return records.back();
}

// Sequences start at 1, as IssueEvent raises the count before using it, so 0 marks a damaged line.
bool ParseEvent(Words& w, StoredEvent& e) {
  e.origin = std::string(w.Next());
  e.destination = std::string(w.Next());
  e.sequence = w.Number();
  e.text = w.Rest();
  return w.ok && e.sequence > 0;
}

// Events kept in sequence order, so the first of a destination is its lowest.
void InsertInOrder(std::vector<StoredEvent>& events, StoredEvent event) {
  // Looks for the first event of the same pair with a higher number: with 5 and 8 held, 6 goes
  // before 8. With none higher it goes to the end. Events of other pairs keep their order.
  const auto at = std::find_if(events.begin(), events.end(), [&](const StoredEvent& e) {
    return e.origin == event.origin && e.destination == event.destination &&
           e.sequence > event.sequence;
  });
  events.insert(at, std::move(event));
}

}  // namespace

namespace {

// Keys and their order must match what EncodeCircuitState writes. A mismatch only clears w.ok,
// which ParseStateLine tests afterwards.
OriginState ParseOrigin(Words& w) {
  OriginState o;
  o.address = std::string(w.Next());
  w.Expect("applied");
  o.applied = w.Number();
  w.Expect("issued");
  o.issued = w.Number();
  w.Expect("file");
  o.fileSequence = w.Number();
  w.Expect("relayed");
  o.relayed = w.Number();
  w.Expect("in");
  o.lastInMillis = w.Number();
  o.lastInName = FromNone(w.Rest());
  return o;
}

DestinationState ParseDestination(Words& w) {
  DestinationState d;
  d.address = std::string(w.Next());
  w.Expect("issued");
  d.issued = w.Number();
  w.Expect("acked");
  d.acked = w.Number();
  w.Expect("sent");
  d.sent = w.Number();
  w.Expect("resend");
  d.resendFrom = w.Number();
  return d;
}

// One line after the first into state; what is wrong with it, empty when nothing.
std::string ParseStateLine(std::string_view line, CircuitState& state) {
  Words w{line};
  const std::string_view key = w.Next();
  if (key == "season") {
    state.season = static_cast<int32_t>(w.Number());
  } else if (key == "file-sequence") {
    state.fileSequence = w.Number();
  } else if (key == "set-aside") {
    state.setAside = w.Number();
  } else if (key == "origin") {
    state.origins.push_back(ParseOrigin(w));
  } else if (key == "destination") {
    state.destinations.push_back(ParseDestination(w));
  } else if (key == "link") {
    LinkState l;
    l.address = std::string(w.Next());
    w.Expect("out");
    l.lastOutMillis = w.Number();
    l.lastOutName = FromNone(w.Rest());
    state.links.push_back(std::move(l));
  } else if (key == "attach") {
    PendingAttach a;
    a.link = std::string(w.Next());
    a.path = w.Rest();
    state.attaches.push_back(std::move(a));
  } else if (key == "kept" || key == "pending") {
    StoredEvent e;
    if (!ParseEvent(w, e)) return "an event line that is not whole";
    (key == "kept" ? state.kept : state.pending).push_back(std::move(e));
  } else if (key == "consumed") {
    state.consumed.push_back(w.Rest());
  } else {
    return "unknown line \"" + std::string(key) + "\"";
  }
  // A damaged record may already be in state by now; ParseCircuitState drops the whole state when
  // a line has an error.
  return w.ok ? std::string() : "a \"" + std::string(key) + "\" line that is not whole";
}

}  // namespace

// Lines fill a local state that is moved into the result only after the last one passes, so the
// result has either a state or an error, never a partly read state.
CircuitStateRead ParseCircuitState(std::string_view text) {
  CircuitStateRead read;
  CircuitState state;
  int lineNumber = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without a newline has end equal to the size, and end + 1 would step past the
    // text.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Accepts a file saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string why;
    // The first line is compared even when blank; blank lines after it are skipped but still
    // counted, so error numbers match the file.
    if (++lineNumber == 1) {
      if (line != kMagic) why = "not a circuit state file";
    } else if (!line.empty()) {
      why = ParseStateLine(line, state);
    }
    if (!why.empty()) {
      read.error = "line " + std::to_string(lineNumber) + ": " + why;
      return read;
    }
  }
  // An empty text never enters the loop. Without this test a file cut to nothing would pass for a
  // fresh state.
  if (lineNumber == 0) {
    read.error = "line 1: not a circuit state file";
    return read;
  }
  read.state = std::move(state);
  return read;
}

// Each line here has its reader in ParseStateLine, so a new field needs both. Vectors are written
// in their own order, which keeps kept and pending in sequence after reading. Names, paths and
// event texts must hold no line break, as one would split the record.
std::string EncodeCircuitState(const CircuitState& s) {
  std::ostringstream out;
  out << kMagic << '\n'
      << "season " << s.season << '\n'
      << "file-sequence " << s.fileSequence << '\n'
      << "set-aside " << s.setAside << '\n';
  for (const OriginState& o : s.origins) {
    out << "origin " << o.address << " applied " << o.applied << " issued " << o.issued << " file "
        << o.fileSequence << " relayed " << o.relayed << " in " << o.lastInMillis << ' '
        << OrNone(o.lastInName) << '\n';
  }
  for (const DestinationState& d : s.destinations) {
    out << "destination " << d.address << " issued " << d.issued << " acked " << d.acked << " sent "
        << d.sent << " resend " << d.resendFrom << '\n';
  }
  for (const LinkState& l : s.links) {
    out << "link " << l.address << " out " << l.lastOutMillis << ' ' << OrNone(l.lastOutName)
        << '\n';
  }
  for (const PendingAttach& a : s.attaches) out << "attach " << a.link << ' ' << a.path << '\n';
  const auto events = [&](const char* key, const std::vector<StoredEvent>& list) {
    for (const StoredEvent& e : list) {
      out << key << ' ' << e.origin << ' ' << e.destination << ' ' << e.sequence << ' ' << e.text
          << '\n';
    }
  };
  events("kept", s.kept);
  events("pending", s.pending);
  for (const std::string& name : s.consumed) out << "consumed " << name << '\n';
  return out.str();
}

CircuitState ReadCircuitState() {
  const std::optional<std::string> text = ReadWholeFile(kCircuitStateName, kMaxStateBytes);
  if (!text) {
    // Only a missing file means a fresh state. Other read failures throw, because starting empty
    // would forget what was applied and number outgoing events from 1 again.
    if (errno == ENOENT) return CircuitState{};
    ThrowFileFault(errno, std::string(kCircuitStateName), kLocationCircuit);
  }
  CircuitStateRead read = ParseCircuitState(*text);
  if (!read.state) {
    throw FileFault(kBadFileMode, kLocationCircuit,
                    std::string(kCircuitStateName) + ": " + read.error);
  }
  return std::move(*read.state);
}

void WriteCircuitState(const CircuitState& state) {
  // Callers such as the toss remove an inbound file right after this returns, so the state must be
  // on disk by then.
  const std::string text = EncodeCircuitState(state);
  ReplaceFileStreamed(
      kCircuitStateName, [&](const FileSink& write) { write(text); }, Durability::Synced,
      WhenFolderClosed::Fail);
}

OriginState& OriginOf(CircuitState& state, std::string_view address) {
  return RecordIn(state.origins, address);
}

DestinationState& DestinationOf(CircuitState& state, std::string_view address) {
  return RecordIn(state.destinations, address);
}

LinkState& LinkOf(CircuitState& state, std::string_view address) {
  return RecordIn(state.links, address);
}

const OriginState* FindOrigin(const CircuitState& state, std::string_view address) {
  return FindIn(state.origins, address);
}

const DestinationState* FindDestination(const CircuitState& state, std::string_view address) {
  return FindIn(state.destinations, address);
}

// With applied at 17, event 17 is a duplicate, 18 is applied and 20 is held. An origin not seen
// yet counts as 0, so its first event must be 1.
EventFate FateOf(const CircuitState& state, std::string_view origin, int64_t sequence) {
  const OriginState* o = FindOrigin(state, origin);
  const int64_t applied = o != nullptr ? o->applied : 0;
  if (sequence <= applied) return EventFate::Duplicate;
  return sequence == applied + 1 ? EventFate::Apply : EventFate::Hold;
}

void HoldEvent(CircuitState& state, StoredEvent event) {
  for (const StoredEvent& e : state.pending) {
    if (e.origin == event.origin && e.sequence == event.sequence) return;
  }
  // The record is made even though nothing is applied yet: ResendsToAsk walks the origins, and
  // without one it would never ask for the events missing before this one.
  OriginOf(state, event.origin);
  InsertInOrder(state.pending, std::move(event));
}

void MarkApplied(CircuitState& state, std::string_view origin, int64_t sequence) {
  OriginState& o = OriginOf(state, origin);
  // Taking the larger value means a lower sequence cannot turn the high-water back, which would
  // let old events be applied again.
  o.applied = std::max(o.applied, sequence);
  // An applied event was surely issued, so issued never stays below applied.
  o.issued = std::max(o.issued, o.applied);
  std::erase_if(state.pending, [&](const StoredEvent& e) {
    return e.origin == origin && e.sequence <= o.applied;
  });
}

// Does not raise applied itself. The caller has to follow with MarkApplied, or the next call looks
// for the same number, which is no longer held.
std::optional<StoredEvent> TakeNextHeld(CircuitState& state, std::string_view origin) {
  const OriginState* o = FindOrigin(state, origin);
  const int64_t next = (o != nullptr ? o->applied : 0) + 1;
  for (auto it = state.pending.begin(); it != state.pending.end(); ++it) {
    if (it->origin == origin && it->sequence == next) {
      StoredEvent event = std::move(*it);
      state.pending.erase(it);
      return event;
    }
  }
  return std::nullopt;
}

// With applied at 17 and 19 and 20 held, the arrival of 18 returns 18, 19 and 20 and leaves
// applied at 20. If only 20 were held, it would return 18 alone.
std::vector<StoredEvent> Arrive(CircuitState& state, StoredEvent event) {
  std::vector<StoredEvent> ready;
  switch (FateOf(state, event.origin, event.sequence)) {
    case EventFate::Duplicate:
      return ready;
    case EventFate::Hold:
      HoldEvent(state, std::move(event));
      return ready;
    case EventFate::Apply:
      break;
  }
  // A copy, as event is moved away below while the loop still needs its origin.
  const std::string origin = event.origin;
  MarkApplied(state, origin, event.sequence);
  ready.push_back(std::move(event));
  // Each MarkApplied makes the following number the next one looked for, so the loop ends at the
  // first gap.
  while (std::optional<StoredEvent> next = TakeNextHeld(state, origin)) {
    MarkApplied(state, origin, next->sequence);
    ready.push_back(std::move(*next));
  }
  return ready;
}

// An older bundle read late cannot lower the number. A value above applied is what makes
// ResendsToAsk notice a loss.
void NoteIssued(CircuitState& state, std::string_view origin, int64_t sequence) {
  OriginState& o = OriginOf(state, origin);
  o.issued = std::max(o.issued, sequence);
}

void NoteAck(CircuitState& state, std::string_view destination, int64_t sequence) {
  DestinationState& d = DestinationOf(state, destination);
  // An ack of more than was ever issued is not believed beyond what was.
  d.acked = std::max(d.acked, std::min(sequence, d.issued));
  // Acked events are gone from kept and cannot be sent again, which is why the limit above
  // matters: with issued at 20, an ack of 25 counts as 20 and leaves event 21 its turn.
  std::erase_if(state.kept, [&](const StoredEvent& e) {
    return e.destination == destination && e.sequence <= d.acked;
  });
  // The request is met once the ack reaches it: a resend from 16 is cleared by an ack of 18 but
  // stays with an ack of 15.
  if (d.resendFrom != 0 && d.resendFrom <= d.acked) d.resendFrom = 0;
}

void NoteResend(CircuitState& state, std::string_view destination, int64_t sequence) {
  DestinationState& d = DestinationOf(state, destination);
  if (sequence <= d.acked || sequence > d.issued) return;  // nothing kept to send
  // Several requests merge into the lowest: 12 and then 9 leaves 9, which covers both.
  d.resendFrom = d.resendFrom == 0 ? sequence : std::min(d.resendFrom, sequence);
}

// Each call gives the full high-water again, so a lost bundle's ack is made good by the next one.
std::vector<CircuitMark> AcksToSend(const CircuitState& state) {
  std::vector<CircuitMark> marks;
  for (const OriginState& o : state.origins) {
    if (o.applied > 0) marks.push_back({o.address, o.applied});
  }
  return marks;
}

// With applied at 17 and issued at 20, or with 19 held, it asks from 18. With nothing known beyond
// 17 it asks for nothing.
std::vector<CircuitMark> ResendsToAsk(const CircuitState& state) {
  std::vector<CircuitMark> marks;
  for (const OriginState& o : state.origins) {
    const int64_t next = o.applied + 1;
    // The issued number alone shows a loss at the very end, where no later event is held to reveal
    // the gap.
    bool later = o.issued >= next;
    bool nextHeld = false;
    for (const StoredEvent& e : state.pending) {
      if (e.origin != o.address) continue;
      if (e.sequence == next) nextHeld = true;
      if (e.sequence > next) later = true;
    }
    if (later && !nextHeld) marks.push_back({o.address, next});
  }
  return marks;
}

std::vector<CircuitMark> IssuedToSay(const CircuitState& state) {
  std::vector<CircuitMark> marks;
  for (const DestinationState& d : state.destinations) {
    if (d.issued > 0) marks.push_back({d.address, d.issued});
  }
  return marks;
}

int64_t IssueEvent(CircuitState& state, std::string_view origin, std::string_view destination,
                   std::string text, std::string queueName) {
  DestinationState& d = DestinationOf(state, destination);
  // Numbers run per destination without gaps, starting at 1; the receiver applies only the one
  // right after its high-water.
  const int64_t sequence = ++d.issued;
  // Appending is enough to keep each destination's events in order, as its numbers only grow.
  state.kept.push_back({std::string(origin), std::string(destination), sequence, std::move(text)});
  // The name enters the same state as the number, so one write records both. An empty name stands
  // for an event without a queue file.
  if (!queueName.empty() && !IsConsumed(state, queueName)) {
    state.consumed.push_back(std::move(queueName));
  }
  return sequence;
}

bool IsConsumed(const CircuitState& state, std::string_view queueName) {
  return std::find(state.consumed.begin(), state.consumed.end(), queueName) != state.consumed.end();
}

// Names are compared exactly, and an empty list forgets them all.
void ForgetConsumedExcept(CircuitState& state, const std::vector<std::string>& stillQueued) {
  std::erase_if(state.consumed, [&](const std::string& name) {
    return std::find(stillQueued.begin(), stillQueued.end(), name) == stillQueued.end();
  });
}

// The pointers lead into state.kept and are good only until kept changes, for example by
// IssueEvent or NoteAck.
std::vector<const StoredEvent*> EventsToSend(const CircuitState& state) {
  std::vector<const StoredEvent*> events;
  for (const DestinationState& d : state.destinations) {
    // With sent at 20 it starts from 21; with a resend from 16 it starts from 16 and so takes in
    // the new ones as well.
    const int64_t from = d.resendFrom != 0 ? std::min(d.resendFrom, d.sent + 1) : d.sent + 1;
    for (const StoredEvent& e : state.kept) {
      if (e.destination == d.address && e.sequence >= from) events.push_back(&e);
    }
  }
  return events;
}

// Sent jumps to issued, so an event issued between EventsToSend and this call would count as sent
// without being in the bundle.
void MarkAllSent(CircuitState& state) {
  for (DestinationState& d : state.destinations) {
    d.sent = d.issued;
    d.resendFrom = 0;
  }
}

// Numbering restarts at 1 in both directions. Were applied left at 17, the new season's events 1
// to 17 would be dropped as duplicates.
void StartSeason(CircuitState& state, int32_t season) {
  state.season = season;
  for (OriginState& o : state.origins) {
    o.applied = o.issued = o.fileSequence = o.relayed = 0;
  }
  // These records hold only an address and numbers, so they go whole, while the origins stay for
  // the name and time of their last file.
  state.destinations.clear();
  state.kept.clear();
  state.pending.clear();
}
