#pragma once
// The files boards of a circuit send each other: text lines a sysop can read, a format
// version, the circuit's name, the season, the origin's address and a per-origin sequence number
// in a header, and a checksum over everything before it as the last line. A bundle carries the
// origin's wrestlers (cards), bouts for other boards' wrestlers (events), the highest event of
// each origin it has applied (acks), the highest event it has issued to each board (issued) and
// the events it misses (resends). A season file, made only by the coordinator, starts a season.
//
// The lines, each ended by LF, words separated by one blank, every byte printable ASCII:
//   tanglemat-circuit 1
//   kind bundle|season
//   circuit <name>
//   season <n>
//   origin <address>
//   sequence <n>
//   board <text>
//   made <UTC milliseconds>
//   new-season <n>                   (a season file only)
//   card <home> <version> <owner> <wrestler> <wins> <losses> <score> <alignment> <object>
//        <crowd taunt> <opponent taunt> <move,...,move> <object time> <rest time>
//   event <origin> <destination> <sequence> <the bout record, base64>
//   ack|issued|resend <address> <sequence>
//   checksum <CRC-32 of every byte before this line, 8 hex digits>
// The header's lines come first and in this order, the others in any order. Texts are
// percent-encoded words (PercentEncode); counters are numbers (-999..999, the counter-text
// rule's range); addresses are read in any form ParseFtnAddress takes and kept as AddressText
// gives them.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "game/bout_log.h"
#include "game/wrestler_record.h"
#include "platform/files.h"

inline constexpr int kCircuitFormatVersion = 1;

enum class CircuitFileKind { Bundle, Season };

struct CircuitHeader {
  int version = kCircuitFormatVersion;
  CircuitFileKind kind = CircuitFileKind::Bundle;
  std::string circuit;
  int32_t season = 1;
  std::string origin;      // the origin's address, AddressText form
  int64_t sequence = 0;    // one per file the origin makes, from 1
  std::string board;       // the origin's board name, for the standings
  int64_t madeMillis = 0;  // UTC
  int32_t newSeason = 0;   // a season file: the season that starts
};

// A wrestler of another board, identified everywhere by home and owner (trimmed).
struct CircuitCard {
  std::string home;     // his home board's address
  int64_t version = 0;  // the home's sequence number of the file that last carried him
  WrestlerRecord record;
};

// A bout fought on the origin against a wrestler of destination, numbered per origin and
// destination from 1 (so the destination sees a gap as a gap).
struct CircuitEvent {
  std::string origin, destination;
  int64_t sequence = 0;
  BoutRecord bout;
};

// An ack (address: an origin; sequence: the highest of its events applied here), an issued line
// (address: a destination; sequence: the highest event issued to it) or a resend request
// (address: an origin; sequence: the first event missed).
struct CircuitMark {
  std::string address;
  int64_t sequence = 0;
};

struct CircuitVisitor {
  std::function<void(const CircuitCard&)> card;
  std::function<void(const CircuitEvent&)> event;
  std::function<void(const CircuitMark&)> ack, issued, resend;
};

struct CircuitCheck {
  std::optional<CircuitHeader> header;  // set when the header could be read (only the version
                                        // of an unknown version)
  std::string problem;                  // empty when the file is whole and of a known version
};

// Reads a file twice through one descriptor, in bounded memory: first the header, every line and
// the checksum are checked; only a whole file is then visited (the visitor's empty members are
// skipped). A file that cannot be opened (a FIFO or a device under the name is refused, never
// waited on) or read throws FileFault at kLocationCircuit.
CircuitCheck ReadCircuitFile(const std::string& path, const CircuitVisitor& visit);
// The same over bytes in memory (tests, the fuzz target).
CircuitCheck ReadCircuitText(std::string_view text, const CircuitVisitor& visit);

// Writes a file line by line onto out, or through sink when out is null (ReplaceFileStreamed's
// write), the checksum kept as it goes; Finish writes its line. Texts longer than the record's
// fields are cut to them.
struct CircuitWriter {
  std::ostream* out = nullptr;
  FileSink sink{};
  uint32_t crc = 0;
  bool started = false;
};
void WriteCircuitHeader(CircuitWriter& writer, const CircuitHeader& header);
void WriteCircuitCard(CircuitWriter& writer, const CircuitCard& card);
void WriteCircuitEvent(CircuitWriter& writer, const CircuitEvent& event);
void WriteCircuitAck(CircuitWriter& writer, const CircuitMark& mark);
void WriteCircuitIssued(CircuitWriter& writer, const CircuitMark& mark);
void WriteCircuitResend(CircuitWriter& writer, const CircuitMark& mark);
void FinishCircuitFile(CircuitWriter& writer);

// The file's name: "<circuit>_<zone>-<net>-<node>-<point>_<season>_<sequence>.tgc".
std::string CircuitFileName(const CircuitHeader& header);
// Whether a name in an inbound may be one of the circuit's files: a ".tgc" name, or one the
// mailer stored beside an earlier file of that name (".tgc.1", ...). Dot names are never.
bool IsCircuitFileName(std::string_view name);

// One event line without its file, as a door queues it (circuit/queue/): the bout and its home.
std::string EncodeQueuedEvent(const std::string& destination, const BoutRecord& bout);
std::optional<CircuitEvent> DecodeQueuedEvent(std::string_view text);

// An event as the line a file carries (without its line end), for other files that keep events
// (the engine's state); nullopt for a line that is not one.
std::string CircuitEventLine(const CircuitEvent& event);
std::optional<CircuitEvent> ParseCircuitEventLine(std::string_view line);
// A text as one printable word: bytes outside '!'..'~', and '%', as %XX; the empty text as "%".
std::string PercentEncode(std::string_view text);
std::optional<std::string> PercentDecode(std::string_view word);
