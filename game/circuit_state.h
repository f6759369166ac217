#pragma once
// circuit/state.txt: everything the pack and the toss remember between runs, as text lines a
// sysop can read, replaced whole. The rules that make each event count once at its home and
// repair lost files are pure functions on the record, so the toss and the pack only read files,
// call them and write the result.
//
//   tanglemat-circuit-state 1
//   season 3
//   file-sequence 42                 # the last file this board made
//   set-aside 1                      # files never applied, in circuit/set-aside/
//   origin 21:1/101 applied 17 issued 18 file 9 relayed 9 in 1766700000000 <name>
//   destination 21:1/101 issued 20 acked 15 sent 20 resend 0
//   link 21:1/101 out 1766700000000 <name>
//   attach 21:1/102 <path>           # a bundle a busy .flo could not take yet
//   kept 21:1/100 21:1/101 19 <event text>     # issued here, not acked yet
//   pending 21:1/101 21:1/100 20 <event text>  # arrived ahead of a gap
//   consumed <queue file name>       # numbered already; its file may still be there
//
// An origin's "issued" is what its last bundle said it had issued to this board. Names and
// paths are the rest of their line; "-" stands for none.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/circuit_file.h"

inline constexpr const char* kCircuitStateName = "circuit/state.txt";

// An event as the state keeps it: its numbers, and its line as CircuitEventLine makes it
// (read again only when it is applied or sent).
struct StoredEvent {
  std::string origin, destination;
  int64_t sequence = 0;
  std::string text;
  bool operator==(const StoredEvent&) const = default;
};

// What this board knows of the events another board sends it.
struct OriginState {
  std::string address;
  int64_t applied = 0;       // the highest event of this origin applied here (its high-water)
  int64_t issued = 0;        // the highest it says it has issued to this board
  int64_t fileSequence = 0;  // the highest file sequence seen from it
  int64_t relayed = 0;       // the highest file sequence passed on to the other links (a hub)
  int64_t lastInMillis = 0;
  std::string lastInName;
  bool operator==(const OriginState&) const = default;
};

// What this board knows of the events it sends another board.
struct DestinationState {
  std::string address;
  int64_t issued = 0;      // the highest event numbered for it
  int64_t acked = 0;       // the highest it says it has applied
  int64_t sent = 0;        // the highest put in a bundle
  int64_t resendFrom = 0;  // the first it asked for again; 0 when it asks for none
  bool operator==(const DestinationState&) const = default;
};

struct LinkState {
  std::string address;
  int64_t lastOutMillis = 0;
  std::string lastOutName;
  bool operator==(const LinkState&) const = default;
};

struct PendingAttach {
  std::string link;  // address
  std::string path;  // the bundle in circuit/out/<link>/
  bool operator==(const PendingAttach&) const = default;
};

struct CircuitState {
  int32_t season = 1;
  int64_t fileSequence = 0;
  int64_t setAside = 0;
  std::vector<OriginState> origins;  // in address order of first sight
  std::vector<DestinationState> destinations;
  std::vector<LinkState> links;
  std::vector<PendingAttach> attaches;
  std::vector<StoredEvent> kept;     // per destination in sequence order
  std::vector<StoredEvent> pending;  // per origin in sequence order
  std::vector<std::string> consumed;
  bool operator==(const CircuitState&) const = default;
};

struct CircuitStateRead {
  std::optional<CircuitState> state;
  std::string error;  // "line N: ..." when the text is not a state file
};
CircuitStateRead ParseCircuitState(std::string_view text);
std::string EncodeCircuitState(const CircuitState& state);

// circuit/state.txt of the game folder; a missing file is a fresh state. Faults (a file that is
// not a state file included) throw FileFault at kLocationCircuit.
CircuitState ReadCircuitState();
// Replaced whole and synced: after a kill each is the old file or the new one.
void WriteCircuitState(const CircuitState& state);

// The records of one board, made on first use.
OriginState& OriginOf(CircuitState& state, std::string_view address);
DestinationState& DestinationOf(CircuitState& state, std::string_view address);
LinkState& LinkOf(CircuitState& state, std::string_view address);
const OriginState* FindOrigin(const CircuitState& state, std::string_view address);
const DestinationState* FindDestination(const CircuitState& state, std::string_view address);

// What an event arriving here is to be: at or below the high-water a duplicate (a second copy,
// a file stored again as name.1, an old file sent again), next in line applied, above that
// held until the ones before it come.
enum class EventFate { Duplicate, Apply, Hold };
EventFate FateOf(const CircuitState& state, std::string_view origin, int64_t sequence);
// Holds an event that came early (a second copy of a held one is dropped).
void HoldEvent(CircuitState& state, StoredEvent event);
// The origin's high-water raised to sequence; held events at or below it dropped.
void MarkApplied(CircuitState& state, std::string_view origin, int64_t sequence);
// The held event next in line for origin, taken out of the state; nullopt when none is.
std::optional<StoredEvent> TakeNextHeld(CircuitState& state, std::string_view origin);

// An event arriving: what is to be applied now, in order (it and the held ones that follow it),
// already counted as applied in the state; empty for a duplicate or one held.
std::vector<StoredEvent> Arrive(CircuitState& state, StoredEvent event);

// A bundle's marks addressed to this board (own), from origin: its issued line raises what we
// know it has issued; its ack drops our kept events to it at or below; its resend asks for our
// kept events from that sequence again.
void NoteIssued(CircuitState& state, std::string_view origin, int64_t sequence);
void NoteAck(CircuitState& state, std::string_view destination, int64_t sequence);
void NoteResend(CircuitState& state, std::string_view destination, int64_t sequence);

// What the next bundle says: an ack per origin with anything applied; a resend per origin
// whose next event is missing while a later one is known of (held here, or issued by it).
std::vector<CircuitMark> AcksToSend(const CircuitState& state);
std::vector<CircuitMark> ResendsToAsk(const CircuitState& state);
// The highest event issued to each destination, for the issued lines.
std::vector<CircuitMark> IssuedToSay(const CircuitState& state);

// Numbers a queued event for destination, keeps it until acked, and records the queue file as
// consumed. The event's sequence.
int64_t IssueEvent(CircuitState& state, std::string_view origin, std::string_view destination,
                   std::string text, std::string queueName);
bool IsConsumed(const CircuitState& state, std::string_view queueName);
// Queue files no longer there are forgotten.
void ForgetConsumedExcept(CircuitState& state, const std::vector<std::string>& stillQueued);
// The kept events the next bundle carries: to each destination those never sent, and from
// where it asked for a resend those again; in destination, then sequence order.
std::vector<const StoredEvent*> EventsToSend(const CircuitState& state);
// After the bundle is written: everything kept counts as sent and the resends as answered.
void MarkAllSent(CircuitState& state);

// A new season: every origin's and destination's numbers, the kept and held events cleared;
// the own file sequence, the links' last files, attaches still to make (the season file's own)
// and the set-aside count stay.
void StartSeason(CircuitState& state, int32_t season);
