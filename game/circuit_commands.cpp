/*
 * Runs the four circuit commands, each as a lambda handed to RunCircuit, which reads circuit.cfg
 * first and turns a file fault into a logged entry and exit code 1. The lambda then takes the
 * circuit's lock, does its work and prints a summary. The lock is a local of the lambda, so it
 * covers the printing and the bulletins as well. Pack, toss and season lock for writing; status
 * locks for reading and prints from one CircuitState read under that lock.
 */
#include "game/circuit_commands.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "door/report_error.h"
#include "door/services.h"
#include "game/bout_recording.h"
#include "game/bulletins.h"
#include "game/circuit_config.h"
#include "game/circuit_journal.h"
#include "game/circuit_pack.h"
#include "game/circuit_state.h"
#include "game/circuit_toss.h"
#include "game/circuit_travel.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Taken from the system clock and not from TheClock(), whose LocalMillis is local time. Pack and
// season pass both times on, local first, so a swap of the two would compile unnoticed.
int64_t UtcMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// circuit.cfg, or nullopt with the cause said.
std::optional<CircuitConfig> ConfigOrSay(std::ostream& err) {
  CircuitConfigRead read = ReadCircuitConfig();
  if (read.config) return std::move(read.config);
  // No configuration and no error text together mean the file is absent. With an error text the
  // file is there but could not be read or parsed.
  if (read.error.empty()) {
    err << "tanglemat: no circuit here: there is no " << kCircuitConfigName
        << " in the game folder\n";
  } else {
    err << "tanglemat: " << kCircuitConfigName << " " << read.error << '\n';
  }
  return std::nullopt;
}

// The command with the circuit's configuration, a clock (LINTEL.ERR's time stamps and the
// state's times) and the kit's one fault path: the cause on err, the entry in LINTEL.ERR, 1.
int RunCircuit(std::ostream& err, const std::function<int(const CircuitConfig&)>& body) {
  return RunLoggingFileFaults(err, [&] {
    const std::optional<CircuitConfig> config = ConfigOrSay(err);
    // Without a configuration the body never runs, so no lock is taken and no circuit file is
    // touched.
    return config ? body(*config) : 1;
  });
}

// Each unit is kept until two of the next have passed, and the division rounds down: 119 seconds
// gives "119 s ago", 120 gives "2 min ago", 7199 gives "119 min ago" and 7200 gives "2 h ago". A
// time of zero or less stands for something that has not happened.
std::string Age(int64_t thenMillis, int64_t nowMillis) {
  if (thenMillis <= 0) return "never";
  // A time ahead of now, as after the clock was set back, counts as 0 seconds and not as a
  // negative age.
  const int64_t seconds = std::max<int64_t>(0, (nowMillis - thenMillis) / 1000);
  if (seconds < 120) return std::to_string(seconds) + " s ago";
  if (seconds < 7200) return std::to_string(seconds / 60) + " min ago";
  if (seconds < 172800) return std::to_string(seconds / 3600) + " h ago";
  return std::to_string(seconds / 86400) + " days ago";
}

std::string FileAndAge(const std::string& name, int64_t millis, int64_t nowMillis) {
  return name.empty() ? "none" : name + ", " + Age(millis, nowMillis);
}

// Compares the written form, so address must be spelled as AddressText spells it, without ".0" for
// a missing point.
bool IsLink(const CircuitConfig& config, const std::string& address) {
  return std::any_of(config.links.begin(), config.links.end(),
                     [&](const CircuitLink& link) { return AddressText(link.address) == address; });
}

// Each link's last file in and out, then the boards heard of only through a hub.
void PrintLinks(const CircuitConfig& config, const CircuitState& state, int64_t now,
                std::ostream& out) {
  for (const CircuitLink& link : config.links) {
    const std::string address = AddressText(link.address);
    out << "link " << address << " ("
        << (link.kind == OutboundKind::Filebox ? "filebox " + link.folder : "bso " + FloPath(link))
        << ")\n";
    // Both lookups may find nothing for a link that has exchanged no file yet; it then prints
    // "none" and does not fail.
    const OriginState* o = FindOrigin(state, address);
    out << "  last in:  "
        << (o != nullptr ? FileAndAge(o->lastInName, o->lastInMillis, now) : "none") << '\n';
    const auto l = std::find_if(state.links.begin(), state.links.end(),
                                [&](const LinkState& s) { return s.address == address; });
    out << "  last out: "
        << (l != state.links.end() ? FileAndAge(l->lastOutName, l->lastOutMillis, now) : "none")
        << '\n';
  }
  for (const OriginState& o : state.origins) {
    // Links were printed above, and an origin without a last file name has nothing to show.
    if (IsLink(config, o.address) || o.lastInName.empty()) continue;
    out << "board " << o.address
        << " (through a link)\n  last in:  " << FileAndAge(o.lastInName, o.lastInMillis, now)
        << '\n';
  }
}

// Counts the kept events per destination with a full scan of state.kept for each one. With events
// 5, 6 and 7 kept for a board, issued 7 and acked 4, the line says 3 events, 5 to 7, acked 4.
void PrintWaiting(const CircuitState& state, std::ostream& out) {
  int64_t waiting = 0;
  for (const DestinationState& d : state.destinations) {
    int64_t kept = 0, first = 0;
    for (const StoredEvent& e : state.kept) {
      if (e.destination != d.address) continue;
      // The old count is tested, so first takes the sequence of the first kept event met. It is
      // the lowest one only while state.kept holds a destination's events in rising order.
      if (kept++ == 0) first = e.sequence;
    }
    if (kept == 0) continue;
    waiting += kept;
    out << "waiting for an ack: " << kept << " event" << (kept == 1 ? "" : "s") << " for "
        << d.address << " (" << first << " to " << d.issued << ", acked " << d.acked << ")\n";
  }
  if (waiting == 0) out << "waiting for an ack: none\n";
}

// ResendsToAsk decides what a gap is, so status shows the requests that follow from the same
// state. The held count is the pending events from that origin.
void PrintGaps(const CircuitState& state, std::ostream& out) {
  const std::vector<CircuitMark> gaps = ResendsToAsk(state);
  for (const CircuitMark& gap : gaps) {
    const auto held = std::count_if(state.pending.begin(), state.pending.end(),
                                    [&](const StoredEvent& e) { return e.origin == gap.address; });
    out << "gap: " << gap.address << " from event " << gap.sequence << " (" << held
        << " held, asked for again in the next pack)\n";
  }
  if (gaps.empty()) out << "gaps: none\n";
}

void PrintStatus(const CircuitConfig& config, const CircuitState& state, std::ostream& out) {
  out << "circuit " << config.name << ": this board " << AddressText(config.address) << ", season "
      << state.season << ", coordinator " << AddressText(config.coordinator)
      << (config.relay ? ", relay on" : ", relay off") << '\n';
  out << "inbound " << config.inbound << '\n';
  PrintLinks(config, state, TheClock().LocalMillis(), out);
  PrintWaiting(state, out);
  PrintGaps(state, out);
  if (!state.attaches.empty()) {
    out << "attaches waiting for a busy .flo: " << state.attaches.size() << '\n';
  }
  out << "files set aside: " << state.setAside;
  if (state.setAside > 0) {
    out << " (in " << kSetAsideFolder << "/, each in " << kCircuitLogName << ")";
  }
  out << '\n';
}

}  // namespace

int CircuitPackCommand(std::ostream& out, std::ostream& err) {
  return RunCircuit(err, [&](const CircuitConfig& config) {
    // Must be a named local: a temporary would give the lock up at the end of this statement,
    // before PackCircuit runs.
    const LockedRecordFile lock = LockCircuit(LockedRecordFile::Mode::Write);
    const PackSummary s = PackCircuit(config, TheClock().LocalMillis(), UtcMillis(), err);
    out << "packed " << s.name << ": " << s.cards << " cards, " << s.events << " events ("
        << s.queued << " newly queued), into " << s.links << " link" << (s.links == 1 ? "" : "s")
        << "\n";
    return 0;
  });
}

int CircuitTossCommand(std::ostream& out, std::ostream& err) {
  return RunCircuit(err, [&](const CircuitConfig& config) {
    const LockedRecordFile lock = LockCircuit(LockedRecordFile::Mode::Write);
    const TossSummary s = TossCircuit(config, TheClock().LocalMillis(), BoutsKept(), err);
    out << "tossed " << s.files << " files: " << s.applied << " events applied, " << s.duplicates
        << " duplicates, " << s.held << " held, " << s.cards << " cards; " << s.setAside
        << " set aside\n";
    RefreshCircuitBulletins();  // the cards and the home results change the standings
    return 0;
  });
}

int CircuitStatusCommand(std::ostream& out, std::ostream& err) {
  return RunCircuit(err, [&](const CircuitConfig& config) {
    // Read mode is enough, as status changes nothing; the state is read only after the lock is
    // held.
    const LockedRecordFile lock = LockCircuit(LockedRecordFile::Mode::Read);
    PrintStatus(config, ReadCircuitState(), out);
    return 0;
  });
}

int CircuitSeasonCommand(std::ostream& out, std::ostream& err) {
  return RunCircuit(err, [&](const CircuitConfig& config) {
    // Compares all four parts of the address, so the point 21:1/100.5 is not the coordinator
    // 21:1/100. The test comes before the lock and the journal, so a refused board changes
    // nothing.
    if (config.address != config.coordinator) {
      err << "tanglemat: only the coordinator " << AddressText(config.coordinator)
          << " ends a season; this board is " << AddressText(config.address) << '\n';
      return 1;
    }
    const LockedRecordFile lock = LockCircuit(LockedRecordFile::Mode::Write);
    // Comes before ReadCircuitState, so that the season is ended from the state as it stands after
    // recovery and not from an earlier one.
    RecoverCircuitJournal();
    CircuitState state = ReadCircuitState();
    // Saved before EndCircuitSeason gets the state, since the message below takes the new season's
    // number from state.season.
    const int32_t ended = state.season;
    const std::string name = EndCircuitSeason(config, state, TheClock().LocalMillis(), UtcMillis());
    out << "season " << ended << " ended: its standings are in " << kCircuitFolder
        << "/archive/season-" << ended << ".txt; season " << state.season << " starts, " << name
        << " sent to every link\n";
    RefreshCircuitBulletins();
    return 0;
  });
}
