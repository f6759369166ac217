/*
 * Builds the files this board sends and puts them into every link's outbound. A pack turns the
 * queued bouts into numbered events in the state, saves the state, streams one bundle out of
 * player.dat and the state, copies it to the links, saves the state again and only then removes
 * the queue files. Ending a season follows the same pattern with a file that is only a header and
 * an end, then archives the standings and starts the next season here. The state passed from step
 * to step carries the numbers, so what is saved before a file goes out decides what a later run
 * repeats or skips.
 */
#include "game/circuit_pack.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "door/game_settings.h"
#include "game/bulletins.h"
#include "game/circuit_cards.h"
#include "game/circuit_file.h"
#include "game/circuit_journal.h"
#include "game/circuit_queue.h"
#include "game/circuit_travel.h"
#include "game/player_file.h"
#include "platform/error_codes.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// player.dat read this many records at a time for the cards.
constexpr int32_t kCardRead = 1000;

// Takes the season and file number as the state holds them at the call, so a caller raises
// fileSequence first and starts a new season only afterwards.
CircuitHeader HeaderFor(const CircuitConfig& config, const CircuitState& state,
                        CircuitFileKind kind, int64_t utcMillis) {
  CircuitHeader h;
  h.kind = kind;
  h.circuit = config.name;
  h.season = state.season;
  h.origin = AddressText(config.address);
  h.sequence = state.fileSequence;
  h.board = CircuitBoardName(config);
  h.madeMillis = utcMillis;
  return h;
}

// The file made once in circuit/out/, copied to each link, then removed.
void SendToEveryLink(const CircuitConfig& config, const std::string& made, const std::string& name,
                     CircuitState& state, int64_t nowMillis) {
  for (const CircuitLink& link : config.links) {
    SendToLink(link, made, name, state);
    LinkState& l = LinkOf(state, AddressText(link.address));
    l.lastOutName = name;
    l.lastOutMillis = nowMillis;
  }
  // Reached only when every link has been served: a throw from SendToLink leaves the made file in
  // place. One already gone is no fault.
  if (unlink(made.c_str()) != 0 && errno != ENOENT) {
    ThrowFileFault(errno, "remove " + made, kLocationCircuit);
  }
}

std::string MadePath(const std::string& name) {
  return std::string(kCircuitFolder) + "/out/" + name;
}

}  // namespace

// Reads at most the first 1 MiB of the settings. A file that is not there, no bbs-name or an empty
// one all fall through to the address, so the header always has something to show.
std::string CircuitBoardName(const CircuitConfig& config) {
  if (const std::optional<std::string> text = ReadFileStart(kGameSettingsName, 1 << 20)) {
    const GameSettingsRead read = ParseGameSettings(*text);
    if (read.settings.bbsName && !read.settings.bbsName->empty()) return *read.settings.bbsName;
  }
  return AddressText(config.address);
}

PackSummary PackCircuit(const CircuitConfig& config, int64_t nowMillis, int64_t utcMillis,
                        std::ostream& err) {
  MakeCircuitFolder("circuit/out");
  RecoverCircuitJournal();
  CircuitState state = ReadCircuitState();
  const std::string own = AddressText(config.address);
  PackSummary summary;

  // The queue numbered, and the state that says so written before anything goes out: a pack
  // killed after it numbers nothing twice, and sends what it numbered next time.
  const std::vector<std::string> queued = QueuedBoutNames();
  ForgetConsumedExcept(state, queued);
  for (const std::string& name : queued) {
    // A consumed name was numbered by an earlier pack that stopped before its file was removed.
    // Numbering it again would send the same bout as two events.
    if (IsConsumed(state, name)) continue;
    std::optional<CircuitEvent> event = ReadQueuedBout(name);
    if (!event || event->destination.empty() || event->destination == own) {
      // Read again at every pack it would never go: kept for the sysop, out of the way.
      SetAside(std::string(kCircuitFolder) + "/queue/" + name,
               event ? "a queued bout for this board itself" : "a queued bout that does not read",
               nowMillis, state, err);
      continue;
    }
    event->origin = own;
    // Numbers run separately for each destination: with 16 issued to a board, its next bout is 17,
    // whatever the other boards have reached.
    event->sequence = DestinationOf(state, event->destination).issued + 1;
    IssueEvent(state, own, event->destination, CircuitEventLine(*event), name);
    ++summary.queued;
  }
  RetryAttaches(config, state);
  // Raised before the state is saved, so a pack killed later leaves a gap in the file numbers and
  // not two different files under one number.
  ++state.fileSequence;
  WriteCircuitState(state);

  const CircuitHeader header = HeaderFor(config, state, CircuitFileKind::Bundle, utcMillis);
  summary.name = CircuitFileName(header);
  const std::string made = MadePath(summary.name);
  ReplaceFileStreamed(
      made,
      [&](const FileSink& write) {
        // Set to zero inside the callback, so the counts match the file written even if the
        // callback were run again.
        summary.cards = summary.events = 0;
        CircuitWriter writer;
        writer.sink = write;
        WriteCircuitHeader(writer, header);
        ForEachRecord(RecordCount(), kCardRead, [&](int32_t, const WrestlerRecord& r) {
          if (Trim(r.OwnerName).empty()) return;
          WriteCircuitCard(writer, {own, header.sequence, r});
          ++summary.cards;
        });
        for (const StoredEvent* e : EventsToSend(state)) {
          std::optional<CircuitEvent> event = ParseCircuitEventLine(e->text);
          if (!event) continue;  // not ours to send: the state was written by this program
          // The addresses and number come from the stored event's own fields, not from its text or
          // from this board's address.
          event->origin = e->origin;
          event->destination = e->destination;
          event->sequence = e->sequence;
          WriteCircuitEvent(writer, *event);
          ++summary.events;
        }
        for (const CircuitMark& m : AcksToSend(state)) WriteCircuitAck(writer, m);
        for (const CircuitMark& m : IssuedToSay(state)) WriteCircuitIssued(writer, m);
        for (const CircuitMark& m : ResendsToAsk(state)) WriteCircuitResend(writer, m);
        FinishCircuitFile(writer);
      },
      Durability::Synced, WhenFolderClosed::Fail);
  SendToEveryLink(config, made, summary.name, state, nowMillis);
  summary.links = config.links.size();
  MarkAllSent(state);
  WriteCircuitState(state);
  // Last, once the saved state lists these names as consumed. Killed partway, the files left over
  // are skipped by the next pack's IsConsumed check.
  for (const std::string& name : state.consumed) RemoveQueuedBout(name);
  return summary;
}

void StartCircuitSeason(const FtnAddress& ownAddress, CircuitState& state, int32_t season) {
  // The standings as they ended, whole, in the text every converged board writes alike.
  MakeCircuitFolder("circuit/archive");
  // Must come before the cards are removed, since the standings are read from them, and before
  // StartSeason, since the name needs the old number: season 3 ending gives season-3.txt. The
  // limit is the largest size_t, so no wrestler is left out.
  WriteCircuitStandingsText(
      std::string(kCircuitFolder) + "/archive/season-" + std::to_string(state.season) + ".txt",
      ReadCircuitStandings(AddressText(ownAddress), std::numeric_limits<size_t>::max()));
  RemoveAllCircuitCards();
  StartSeason(state, season);
}

std::string EndCircuitSeason(const CircuitConfig& config, CircuitState& state, int64_t nowMillis,
                             int64_t utcMillis) {
  MakeCircuitFolder("circuit/out");
  ++state.fileSequence;
  WriteCircuitState(state);
  CircuitHeader header = HeaderFor(config, state, CircuitFileKind::Season, utcMillis);
  // The header keeps the season that is ending and names the next: with state.season 3 it says
  // season 3, new season 4.
  header.newSeason = state.season + 1;
  std::string name = CircuitFileName(header);
  const std::string made = MadePath(name);
  ReplaceFileStreamed(
      made,
      [&](const FileSink& write) {
        CircuitWriter writer;
        writer.sink = write;
        WriteCircuitHeader(writer, header);
        FinishCircuitFile(writer);
      },
      Durability::Synced, WhenFolderClosed::Fail);
  SendToEveryLink(config, made, name, state, nowMillis);
  // Only after every link has the file: a fault while sending leaves this board's cards and season
  // number as they were. The write that follows saves the new season together with what the
  // sending changed in the links' state.
  StartCircuitSeason(config.address, state, header.newSeason);
  WriteCircuitState(state);
  return name;
}
