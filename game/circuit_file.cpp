/*
 * Writes and reads the circuit's files: text lines with a fixed header, then cards, events and
 * marks, and last a checksum of all the lines before it. A writer calls WriteCircuitHeader first,
 * which resets the checksum, then the body functions, then FinishCircuitFile. Reading goes through
 * Check, which runs a Pass over the whole input without a visitor and, only if that found no
 * problem, a second one that hands the lines over. The parsers and line makers here are pairs that
 * must agree on word order, ranges and encoding. Single event lines and queued events use the same
 * bout encoding.
 */
#include "game/circuit_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <ostream>
#include <vector>

#include "game/circuit_config.h"
#include "platform/crc32.h"
#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/number_text.h"

namespace {

constexpr std::string_view kMagic = "tanglemat-circuit";
constexpr std::string_view kQueuedMagic = "tanglemat-queued";
constexpr std::string_view kChecksumWord = "checksum";
// The longest line a writer makes is an event's (about 1,450 bytes); a longer one is damage.
constexpr size_t kMaxLine = 2048;
// A line may run across two blocks; Pass::Run joins the pieces.
constexpr size_t kReadBlock = 64 * 1024;
// CardLine cuts texts to these widths and ParseCard refuses longer ones, so both sides must use
// the same numbers.
constexpr size_t kOwnerWidth = 30, kNameWidth = 50, kTauntWidth = 30;
// What the counter-text rule keeps in 4 characters (" 999", "-999").
constexpr int64_t kCounterMin = -999, kCounterMax = 999;

// The position of a character is its 6-bit value; Base64Value computes the inverse.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters, and a last group that is short is filled with zero bits and
// marked with '='. Four bytes give (4 + 2) / 3 * 4 = 8 characters, the last two of them '='.
std::string Base64(const uint8_t* bytes, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t a = bytes[i], b = i + 1 < size ? bytes[i + 1] : 0U,
                   c = i + 2 < size ? bytes[i + 2] : 0U;
    const uint32_t triple = a << 16 | b << 8 | c;
    out += kBase64[triple >> 18 & 63];
    out += kBase64[triple >> 12 & 63];
    out += i + 1 < size ? kBase64[triple >> 6 & 63] : '=';
    out += i + 2 < size ? kBase64[triple & 63] : '=';
  }
  return out;
}

// Gives -1 for '=' too, so BoutFromBase64 has to deal with padding before it treats a negative
// value as an error.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Exactly kBoutRecordSize bytes in the canonical form (padded, no blanks), else nothing.
std::optional<BoutBytes> BoutFromBase64(std::string_view text) {
  // The exact length is a multiple of 4, so text[i + j] below stays inside the text.
  if (text.size() != (kBoutRecordSize + 2) / 3 * 4) return std::nullopt;
  BoutBytes bytes{};
  size_t at = 0;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t triple = 0;
    int padding = 0;
    for (size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      int v = Base64Value(c);
      // Padding counts only as the third or fourth character of the last group. Once one '=' was
      // seen, another character is refused, so a group may end "QQ==" but not "QQ=A".
      if (c == '=' && i + 4 == text.size() && j >= 2) {
        v = 0;
        ++padding;
      } else if (v < 0 || padding > 0) {
        return std::nullopt;
      }
      triple = triple << 6 | static_cast<uint32_t>(v);
    }
    const uint8_t piece[3] = {static_cast<uint8_t>(triple >> 16), static_cast<uint8_t>(triple >> 8),
                              static_cast<uint8_t>(triple)};
    // Each '=' takes one byte off the group: two of them leave only piece[0].
    for (int k = 0; k < 3 - padding; ++k) {
      // Too little padding would yield more bytes than a record has, and this stops before writing
      // past the array. Too much leaves at short, which the test after the loop catches.
      if (at == bytes.size()) return std::nullopt;
      bytes[at++] = piece[k];
    }
  }
  if (at != bytes.size()) return std::nullopt;
  return bytes;
}

// Each blank separates, so two in a row give an empty word and shift the count, which makes the
// parsers refuse the line. An empty line gives one empty word, so w[0] can be read without a test.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (size_t from = 0;;) {
    const size_t blank = line.find(' ', from);
    words.push_back(line.substr(from, blank == std::string_view::npos ? blank : blank - from));
    if (blank == std::string_view::npos) return words;
    from = blank + 1;
  }
}

// Takes an optional '-' and digits only; a '+', a blank or an empty word is refused.
std::optional<int64_t> Number(std::string_view word, int64_t min, int64_t max) {
  const bool negative = !word.empty() && word[0] == '-';
  const std::string_view digits = negative ? word.substr(1) : word;
  // Eighteen digits fit in an int64_t, so the sum below cannot overflow. Leading zeros count
  // toward the limit.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max) return std::nullopt;
  return value;
}

// The largest value Number can read, given its limit on digits; a greater bound would have no
// effect.
constexpr int64_t kLargest = 999'999'999'999'999'999;  // 18 digits

// Parses and writes the address again, so that equal addresses are equal strings: "21:1/100.0"
// comes back as "21:1/100".
std::optional<std::string> Address(std::string_view word) {
  const std::optional<FtnAddress> address = ParseFtnAddress(word);
  if (!address) return std::nullopt;
  return AddressText(*address);
}

// Both cases are needed: PercentEncode writes capitals, while FinishCircuitFile writes small
// letters.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The width is measured on the decoded text, as one character may take three in the file. A longer
// text is refused, not cut.
std::optional<std::string> Text(std::string_view word, size_t width) {
  std::optional<std::string> text = PercentDecode(word);
  if (text && text->size() > width) return std::nullopt;
  return text;
}

// Cuts before it encodes, so a "%20" is never split in the middle. A text of blanks only is
// trimmed to nothing and goes out as "%", which keeps the line's word count right.
std::string Cut(std::string_view text, size_t width) {
  return PercentEncode(TrimRight(text.substr(0, std::min(text.size(), width))));
}

// Brings a counter into the range ParseCard accepts: 1200 is written as 999. Without this the
// receiving board would refuse the line.
int64_t Counter(std::string_view field) {
  return std::clamp<int64_t>(CounterValue(field), kCounterMin, kCounterMax);
}

// Expects the key and 14 values in CardLine's order. The key itself was matched by BodyLine. One
// bad value refuses the whole card, so a caller never gets one that is half filled.
std::optional<CircuitCard> ParseCard(const std::vector<std::string_view>& w) {
  if (w.size() != 15) return std::nullopt;
  CircuitCard card;
  const std::optional<std::string> home = Address(w[1]);
  const std::optional<int64_t> version = Number(w[2], 0, kLargest);
  const std::optional<std::string> owner = Text(w[3], kOwnerWidth), name = Text(w[4], kNameWidth);
  std::optional<int64_t> counters[3];
  for (size_t i = 0; i < 3; ++i) counters[i] = Number(w[5 + i], kCounterMin, kCounterMax);
  const std::optional<int64_t> alignment = Number(w[8], INT16_MIN, INT16_MAX),
                               object = Number(w[9], INT16_MIN, INT16_MAX);
  const std::optional<std::string> crowd = Text(w[10], kTauntWidth),
                                   opponent = Text(w[11], kTauntWidth);
  const std::optional<int64_t> objectTime = Number(w[13], INT16_MIN, INT16_MAX),
                               restTime = Number(w[14], INT16_MIN, INT16_MAX);
  if (!home || !version || !owner || !name || !counters[0] || !counters[1] || !counters[2] ||
      !alignment || !object || !crowd || !opponent || !objectTime || !restTime) {
    return std::nullopt;
  }
  size_t from = 0;
  for (size_t i = 0; i < 10; ++i) {
    const size_t comma = w[12].find(',', from);
    // A comma must follow each of the first nine moves and none the tenth, so the list has exactly
    // ten. "1,2" fails at the second move, and a list of eleven fails at the tenth.
    if ((comma == std::string_view::npos) != (i == 9)) return std::nullopt;
    const std::optional<int64_t> move = Number(
        w[12].substr(from, i == 9 ? std::string_view::npos : comma - from), INT16_MIN, INT16_MAX);
    if (!move) return std::nullopt;
    card.record.MoveScript[i] = static_cast<int16_t>(*move);
    from = comma + 1;
  }
  card.home = *home;
  card.version = *version;
  WrestlerRecord& r = card.record;
  r.OwnerName = *owner;
  r.WrestlerName = *name;
  // Turns the number back into the record's text field; CardLine goes the other way through
  // Counter.
  r.Wins = CounterText(*counters[0]);
  r.Losses = CounterText(*counters[1]);
  r.Score = CounterText(*counters[2]);
  r.Alignment = static_cast<int16_t>(*alignment);
  r.IllegalObject = static_cast<int16_t>(*object);
  r.CrowdTaunt = *crowd;
  r.OpponentTaunt = *opponent;
  r.ObjectTime = static_cast<int16_t>(*objectTime);
  r.RestTime = static_cast<int16_t>(*restTime);
  return card;
}

// The order of the words is the file format: ParseCard reads them by position, so a change here
// needs the same change there.
std::string CardLine(const CircuitCard& card) {
  const WrestlerRecord& r = card.record;
  std::string moves;
  for (size_t i = 0; i < r.MoveScript.size(); ++i) {
    if (i > 0) moves += ',';
    moves += PlainNumber(r.MoveScript[i]);
  }
  return "card " + card.home + " " + PlainNumber(card.version) + " " +
         Cut(r.OwnerName, kOwnerWidth) + " " + Cut(r.WrestlerName, kNameWidth) + " " +
         PlainNumber(Counter(r.Wins)) + " " + PlainNumber(Counter(r.Losses)) + " " +
         PlainNumber(Counter(r.Score)) + " " + PlainNumber(r.Alignment) + " " +
         PlainNumber(r.IllegalObject) + " " + Cut(r.CrowdTaunt, kTauntWidth) + " " +
         Cut(r.OpponentTaunt, kTauntWidth) + " " + moves + " " + PlainNumber(r.ObjectTime) + " " +
         PlainNumber(r.RestTime);
}

std::optional<BoutRecord> Bout(std::string_view word) {
  const std::optional<BoutBytes> bytes = BoutFromBase64(word);
  if (!bytes) return std::nullopt;
  // The decoder gets a whole record, since BoutFromBase64 returns nothing unless kBoutRecordSize
  // bytes came out.
  return DecodeBout(bytes->data());
}

std::string BoutWord(const BoutRecord& bout) {
  const BoutBytes bytes = EncodeBout(bout);
  return Base64(bytes.data(), bytes.size());
}

std::optional<CircuitEvent> ParseEvent(const std::vector<std::string_view>& w) {
  // The key is tested here as well as in BodyLine, because ParseCircuitEventLine calls this with a
  // line that nobody has looked at. The count comes first, so that w[0] to w[4] exist.
  if (w.size() != 5 || w[0] != "event") return std::nullopt;
  const std::optional<std::string> origin = Address(w[1]), destination = Address(w[2]);
  const std::optional<int64_t> sequence = Number(w[3], 1, kLargest);
  if (!origin || !destination || !sequence) return std::nullopt;
  std::optional<BoutRecord> bout = Bout(w[4]);
  if (!bout) return std::nullopt;
  return CircuitEvent{*origin, *destination, *sequence, std::move(*bout)};
}

// The caller has matched w[0] and gives the lowest sequence that its kind of line allows.
std::optional<CircuitMark> ParseMark(const std::vector<std::string_view>& w, int64_t least) {
  if (w.size() != 3) return std::nullopt;
  const std::optional<std::string> address = Address(w[1]);
  const std::optional<int64_t> sequence = Number(w[2], least, kLargest);
  if (!address || !sequence) return std::nullopt;
  return CircuitMark{*address, *sequence};
}

// A mark line (ack, issued, resend), visited through member when given; false for one that is
// none. Only a resend cannot ask for 0.
bool MarkLine(const std::vector<std::string_view>& w,
              const std::function<void(const CircuitMark&)>* member) {
  // A null member means that the line is only to be checked. A member that holds no function means
  // that the visitor does not want this kind: the line is passed over unparsed, as the first pass
  // has checked it.
  if (member != nullptr && !*member) return true;
  const std::optional<CircuitMark> mark = ParseMark(w, w[0] == "resend" ? 1 : 0);
  if (mark && member != nullptr) (*member)(*mark);
  return mark.has_value();
}

// One line after the header, visited when visit is given; false for a line that is none.
bool BodyLine(const std::vector<std::string_view>& w, const CircuitVisitor* visit) {
  const std::string_view key = w[0];
  if (key == "card") {
    // Skips the parsing of a card nobody asked for, in the second pass only; the first pass has no
    // visitor and parses each line.
    if (visit != nullptr && !visit->card) return true;
    const std::optional<CircuitCard> card = ParseCard(w);
    if (card && visit != nullptr) visit->card(*card);
    return card.has_value();
  }
  if (key == "event") {
    if (visit != nullptr && !visit->event) return true;
    const std::optional<CircuitEvent> event = ParseEvent(w);
    if (event && visit != nullptr) visit->event(*event);
    return event.has_value();
  }
  if (key == "ack") return MarkLine(w, visit != nullptr ? &visit->ack : nullptr);
  if (key == "issued") return MarkLine(w, visit != nullptr ? &visit->issued : nullptr);
  if (key == "resend") return MarkLine(w, visit != nullptr ? &visit->resend : nullptr);
  // An unknown key is an error and is not skipped, so a new kind of line needs a new format
  // version for boards that run this code.
  return false;
}

// Why a line after the header could not be read.
std::string BodyProblem(std::string_view key) {
  if (key == "card" || key == "resend")
    return "a " + std::string(key) + " line that cannot be read";
  if (key == "event" || key == "ack" || key == "issued") {
    return "an " + std::string(key) + " line that cannot be read";
  }
  return "an unknown line";
}

// The header's lines after the first, in order; each reads its value into the header.
struct HeaderStep {
  // The word the line must begin with; HeaderLine allows exactly one value after it.
  std::string_view key;
  bool (*read)(std::string_view value, CircuitHeader& header);
};

// Must stand in the order WriteCircuitHeader writes, since Pass goes through the rows by index.
// "kind" comes first because it decides how many rows follow, and "new-season" must stay last so
// that a bundle can stop before it.
const HeaderStep kHeaderSteps[] = {
    {"kind",
     [](std::string_view v, CircuitHeader& h) {
       if (v != "bundle" && v != "season") return false;
       h.kind = v == "bundle" ? CircuitFileKind::Bundle : CircuitFileKind::Season;
       return true;
     }},
    {"circuit",
     [](std::string_view v, CircuitHeader& h) {
       h.circuit = std::string(v);
       return IsCircuitName(v);
     }},
    {"season",
     [](std::string_view v, CircuitHeader& h) {
       // The upper bound keeps the cast to int32_t from losing anything.
       const std::optional<int64_t> n = Number(v, 1, INT32_MAX);
       if (n) h.season = static_cast<int32_t>(*n);
       return n.has_value();
     }},
    {"origin",
     [](std::string_view v, CircuitHeader& h) {
       const std::optional<std::string> a = Address(v);
       if (a) h.origin = *a;
       return a.has_value();
     }},
    {"sequence",
     [](std::string_view v, CircuitHeader& h) {
       const std::optional<int64_t> n = Number(v, 1, kLargest);
       if (n) h.sequence = *n;
       return n.has_value();
     }},
    {"board",
     [](std::string_view v, CircuitHeader& h) {
       const std::optional<std::string> t = PercentDecode(v);
       if (t) h.board = *t;
       return t.has_value();
     }},
    {"made",
     [](std::string_view v, CircuitHeader& h) {
       // Negative values are allowed, for a time before the epoch.
       const std::optional<int64_t> n = Number(v, -kLargest, kLargest);
       if (n) h.madeMillis = *n;
       return n.has_value();
     }},
    {"new-season",
     [](std::string_view v, CircuitHeader& h) {
       const std::optional<int64_t> n = Number(v, 1, INT32_MAX);
       if (n) h.newSeason = static_cast<int32_t>(*n);
       return n.has_value();
     }},
};
constexpr size_t kBundleSteps = std::size(kHeaderSteps) - 1;  // new-season is a season file's

// Up to size bytes at offset; fewer only at the end.
using ReadAt = std::function<size_t(char* out, size_t size, int64_t offset)>;

// An empty problem means the pass was good. The header is set once all of its lines were read, or
// with the version alone when that is unknown. Check compares the crc of its two passes.
struct PassResult {
  std::optional<CircuitHeader> header;
  std::string problem;
  uint32_t crc = 0;
};

std::string LineProblem(int64_t number, std::string_view what) {
  return "line " + PlainNumber(number) + ": " + std::string(what);
}

// The checksum line's value; nullopt for one that is not 8 hex digits.
std::optional<uint32_t> StoredChecksum(const std::vector<std::string_view>& w) {
  if (w.size() != 2 || w[1].size() != 8) return std::nullopt;
  uint32_t stored = 0;
  for (const char c : w[1]) {
    // Capitals and small letters are both taken, though the writer makes small ones.
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    stored = stored << 4 | static_cast<uint32_t>(v);
  }
  return stored;
}

// A byte above 127 is refused whether char is signed, and so below ' ', or unsigned, and so above
// '~'. Tabs and carriage returns are refused too.
bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// One pass over a file: every line read (and visited, given a visitor), the checksum kept. A
// fault that ends the pass at once (not ours, another version, a line too long, text after the
// checksum) goes to result.problem; the first line that cannot be read is kept apart, as the
// checksum, read on to the end, is the better reason when the file was damaged.
class Pass {
 public:
  // Keeps only the pointer, so the visitor must outlive the pass; null means check without
  // visiting. An object serves one Run, as its counters are not reset.
  explicit Pass(const CircuitVisitor* visit) : visit_(visit) {}

  // Reads block by block and gathers one line at a time, so memory stays bounded however long the
  // input is. Take gets each finished line and says whether to go on.
  PassResult Run(const ReadAt& read) {
    std::string block(kReadBlock, '\0'), line;
    int64_t offset = 0;
    bool tooLong = false;
    for (bool going = true; going;) {
      const size_t got = read(block.data(), block.size(), offset);
      offset += static_cast<int64_t>(got);
      for (size_t from = 0; going && from < got;) {
        const size_t end = block.find('\n', from);
        // A short read leaves the previous block's bytes behind got, so a newline found there is
        // not part of this input.
        const size_t stop = end == std::string::npos || end >= got ? got : end;
        // Once a line is too long its text is no longer gathered, only its end is looked for; a
        // file without newlines cannot fill the memory.
        if (!tooLong) line.append(block, from, stop - from);
        tooLong = tooLong || line.size() > kMaxLine;
        from = stop + 1;
        // No newline in the rest of the block: the line stays as it is and goes on with the next
        // block.
        if (stop == got) break;
        going = tooLong ? Stop(number_ + 1, "too long") : Take(line);
        line.clear();
      }
      // ReadAt returns less than asked only at the end. Input that fills its last block exactly
      // needs one more read, which returns 0 and ends the loop.
      going = going && got == block.size();
    }
    // A problem that stopped the pass stands; Ending is asked only when the input was read to its
    // end. Text left in line had no newline.
    if (result_.problem.empty()) result_.problem = Ending(!line.empty() || tooLong);
    return result_;
  }

 private:
  bool Stop(int64_t number, std::string_view what) {
    result_.problem = LineProblem(number, what);
    return false;
  }

  // One line without its end; false when the pass stops here.
  bool Take(std::string_view text) {
    ++number_;
    // Even an empty line after the checksum ends the pass here.
    if (checksumSeen_) return Stop(number_, "text after the checksum");
    const std::vector<std::string_view> w = Words(text);
    if (number_ > 1 && w[0] == kChecksumWord) {
      checksumSeen_ = true;
      const std::optional<uint32_t> stored = StoredChecksum(w);
      if (!stored) return Stop(number_, "not a checksum");
      // At this point the crc covers exactly the lines before this one, as the writer counted
      // them. The pass goes on after a mismatch too, and Ending reports it.
      checksumGood_ = *stored == result_.crc;
      return true;
    }
    // Run took the newline off, so it is added again to match what Line counts. This must come
    // before the checks below, or a line that cannot be read would spoil the checksum as well.
    result_.crc = Crc32Extend(Crc32Extend(result_.crc, text), "\n");
    if (number_ == 1) return First(w);
    if (!lineProblem_.empty()) return true;  // only the checksum is looked for now
    if (!Printable(text)) {
      lineProblem_ = LineProblem(number_, "a byte that is not printable");
    } else if (step_ < steps_) {
      HeaderLine(w);
    } else if (!BodyLine(w, visit_)) {
      lineProblem_ = LineProblem(number_, BodyProblem(w[0]));
    }
    return true;
  }

  // The header given back for an unknown version holds only that version, because the lines after
  // it may mean something else there. The pass ends at once, without a look at the checksum.
  bool First(const std::vector<std::string_view>& w) {
    const std::optional<int64_t> version =
        w.size() == 2 && w[0] == kMagic ? Number(w[1], 0, INT32_MAX) : std::nullopt;
    if (!version) {
      result_.problem = "not a circuit file";
      return false;
    }
    header_.version = static_cast<int>(*version);
    if (header_.version == kCircuitFormatVersion) return true;
    result_.header = header_;
    result_.problem = "unknown version " + PlainNumber(header_.version);
    return false;
  }

  void HeaderLine(const std::vector<std::string_view>& w) {
    const HeaderStep& s = kHeaderSteps[step_];
    if (w.size() != 2 || w[0] != s.key || !s.read(w[1], header_)) {
      lineProblem_ = LineProblem(number_, "not the header's " + std::string(s.key) + " line");
      return;
    }
    // The kind has just been read: a bundle keeps its 7 header lines, and a season file gets an
    // eighth for new-season.
    if (step_ == 0 && header_.kind == CircuitFileKind::Season) steps_ = kBundleSteps + 1;
    // The header is handed out only when its last line is in, so a missing one tells Ending that
    // the header is not whole.
    if (++step_ == steps_) result_.header = header_;
  }

  // The reason at the end of the bytes, if any; cut: the last line has no end.
  std::string Ending(bool cut) const {
    // The order ranks the causes: a cut or damaged file is named before a bad line, which may be
    // only a result of the damage. The unfinished line was never given to Take, hence number_ + 1.
    if (cut) return LineProblem(number_ + 1, "cut short");
    if (!checksumSeen_) return number_ == 0 ? "an empty file" : "cut short: no checksum";
    if (!checksumGood_) return "bad checksum";
    if (!lineProblem_.empty()) return lineProblem_;
    // Reached when the checksum is right but stands too early, for example straight after the
    // season line.
    if (!result_.header) return "cut short: the header is not whole";
    return "";
  }

  const CircuitVisitor* visit_;
  PassResult result_;
  // Filled line by line; result_.header is the copy for the caller.
  CircuitHeader header_;
  int64_t number_ = 0;
  size_t step_ = 0, steps_ = kBundleSteps;  // the header's next line; how many it has
  bool checksumSeen_ = false, checksumGood_ = false;
  std::string lineProblem_;  // the first line that could not be read
};

// The first pass finds damage before the visitor has seen anything. The header goes back along
// with the problem when it was read, so a caller can still tell whose file it was.
CircuitCheck Check(const ReadAt& read, const CircuitVisitor& visit) {
  const PassResult first = Pass(nullptr).Run(read);
  if (!first.problem.empty()) return {first.header, first.problem};
  // Only the check was asked for: no second pass.
  if (!visit.card && !visit.event && !visit.ack && !visit.issued && !visit.resend) {
    return {first.header, ""};
  }
  // The visitor is called during this pass, before its result is known. A caller must therefore
  // drop what it gathered when a problem comes back.
  const PassResult second = Pass(&visit).Run(read);
  // The same descriptor both times: only a writer changing the file in place gets here.
  if (!second.problem.empty() || second.crc != first.crc) {
    return {first.header, "changed while it was read"};
  }
  return {first.header, ""};
}

// Every line but the checksum goes out through here, so the crc cannot miss one. The text must not
// contain a newline. With neither out nor sink set, only the crc is kept; with both, out is used.
void Line(CircuitWriter& writer, const std::string& text) {
  writer.crc = Crc32Extend(writer.crc, text);
  writer.crc = Crc32Extend(writer.crc, "\n");
  if (writer.out != nullptr) {
    *writer.out << text << '\n';
  } else if (writer.sink) {
    writer.sink(text + "\n");
  }
}

// The writing side of a mark, in the order ParseMark reads: key, address, sequence.
std::string MarkLine(std::string_view key, const CircuitMark& mark) {
  return std::string(key) + " " + mark.address + " " + PlainNumber(mark.sequence);
}

}  // namespace

// Makes one word without blanks from any text: "A B%" becomes "A%20B%25". Empty text becomes a
// lone "%", which no other text can produce because '%' itself is written as "%25".
std::string PercentEncode(std::string_view text) {
  if (text.empty()) return "%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    // Works on the unsigned byte, so bytes from 0x80 up are encoded and shift to two correct
    // digits.
    if (byte < 0x21 || byte > 0x7E || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view word) {
  // Has to come before the loop, which would refuse a '%' without two digits after it.
  if (word == "%") return std::string();
  if (word.empty()) return std::nullopt;
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c < '!' || c > '~') return std::nullopt;
    if (c != '%') {
      out += c;
      continue;
    }
    // Both digits must be there: in "%41" the last index is 2 and passes, while "%4" is refused.
    if (i + 2 >= word.size()) return std::nullopt;
    const int high = HexValue(word[i + 1]), low = HexValue(word[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    // Passes over the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  return out;
}

CircuitCheck ReadCircuitText(std::string_view text, const CircuitVisitor& visit) {
  return Check(
      [text](char* out, size_t size, int64_t offset) {
        const auto at = static_cast<size_t>(offset);
        // An offset at or past the end returns 0, which ends the pass and keeps the subtraction
        // below from wrapping.
        if (at >= text.size()) return size_t{0};
        const size_t n = std::min(size, text.size() - at);
        std::memcpy(out, text.data() + at, n);
        return n;
      },
      visit);
}

// Opens the file once and reads it with pread at given offsets, so the second pass starts at 0
// again on the same descriptor. A file put in its place under the same name meanwhile does not mix
// into the result.
CircuitCheck ReadCircuitFile(const std::string& path, const CircuitVisitor& visit) {
  OwnedFd fd;
  try {
    fd.Reset(OpenRegular(path, O_RDONLY));
  } catch (const FileFault& fault) {  // a FIFO or a device: the circuit's fault
    throw FileFault(fault.errorNumber, kLocationCircuit, fault.what());
  }
  if (!fd.Valid()) ThrowFileFault(errno, "read " + path, kLocationCircuit);
  return Check(
      [&](char* out, size_t size, int64_t offset) {
        // A single pread may return less than asked before the end, which Pass::Run would take as
        // the end of the file. The loop therefore fills the buffer until pread returns 0.
        size_t done = 0;
        while (done < size) {
          const ssize_t n = pread(fd.Get(), out + done, size - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) ThrowFileFault(errno, "read " + path, kLocationCircuit);
          if (n == 0) break;
          done += static_cast<size_t>(n);
        }
        return done;
      },
      visit);
}

// Starts the checksum anew, so it must come before any other line. The circuit's name and the
// origin are written as they stand and must be single words already; only the board's name is
// encoded.
void WriteCircuitHeader(CircuitWriter& writer, const CircuitHeader& header) {
  writer.crc = 0;
  writer.started = true;
  Line(writer, std::string(kMagic) + " " + PlainNumber(header.version));
  Line(writer,
       std::string("kind ") + (header.kind == CircuitFileKind::Season ? "season" : "bundle"));
  Line(writer, "circuit " + header.circuit);
  Line(writer, "season " + PlainNumber(header.season));
  Line(writer, "origin " + header.origin);
  Line(writer, "sequence " + PlainNumber(header.sequence));
  Line(writer, "board " + PercentEncode(header.board));
  Line(writer, "made " + PlainNumber(header.madeMillis));
  if (header.kind == CircuitFileKind::Season) {
    Line(writer, "new-season " + PlainNumber(header.newSeason));
  }
}

void WriteCircuitCard(CircuitWriter& writer, const CircuitCard& card) {
  Line(writer, CardLine(card));
}

// Uses CircuitEventLine, so an event reads the same in a circuit file and wherever its line is
// kept alone.
void WriteCircuitEvent(CircuitWriter& writer, const CircuitEvent& event) {
  Line(writer, CircuitEventLine(event));
}

void WriteCircuitAck(CircuitWriter& writer, const CircuitMark& mark) {
  Line(writer, MarkLine("ack", mark));
}

void WriteCircuitIssued(CircuitWriter& writer, const CircuitMark& mark) {
  Line(writer, MarkLine("issued", mark));
}

void WriteCircuitResend(CircuitWriter& writer, const CircuitMark& mark) {
  Line(writer, MarkLine("resend", mark));
}

// Writes the checksum without going through Line, since it must not count itself. Nothing may be
// written after it, as Pass refuses text behind the checksum.
void FinishCircuitFile(CircuitWriter& writer) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(8, '0');
  // Takes four bits at a time from the top, shifting by 28, 24 and so on down to 0: 0x1A2B3C4D
  // becomes "1a2b3c4d". Zeros in front are kept, as the reader wants exactly 8 digits.
  for (size_t i = 0; i < 8; ++i) hex[i] = kHex[writer.crc >> (28 - 4 * i) & 15];
  const std::string text = std::string(kChecksumWord) + " " + hex + "\n";
  if (writer.out != nullptr) {
    *writer.out << text;
  } else if (writer.sink) {
    writer.sink(text);
  }
}

// Returns the line without its newline, the form that ParseCircuitEventLine takes back.
std::string CircuitEventLine(const CircuitEvent& event) {
  return "event " + event.origin + " " + event.destination + " " + PlainNumber(event.sequence) +
         " " + BoutWord(event.bout);
}

std::optional<CircuitEvent> ParseCircuitEventLine(std::string_view line) {
  return ParseEvent(Words(line));
}

// Circuit quill-league, origin 21:1/100, season 3 and sequence 12 give
// "quill-league_21-1-100-0_3_12.tgc". The point is written even when it is 0, unlike in
// AddressText, and ':' and '/' become '-' so the address fits in a file name. An origin that is
// not an address gives four zeros.
std::string CircuitFileName(const CircuitHeader& header) {
  const FtnAddress a = ParseFtnAddress(header.origin).value_or(FtnAddress{});
  return header.circuit + "_" + PlainNumber(a.zone) + "-" + PlainNumber(a.net) + "-" +
         PlainNumber(a.node) + "-" + PlainNumber(a.point) + "_" + PlainNumber(header.season) + "_" +
         PlainNumber(header.sequence) + ".tgc";
}

// Looks at the name only, not at the contents. Upper and lower case are alike, so "A.TGC" counts;
// "a.tgc.1" does too, but "a.tgc.bak" does not.
bool IsCircuitFileName(std::string_view name) {
  // A name that begins with a dot is passed over, whatever its ending.
  if (name.empty() || name[0] == '.') return false;
  const std::string lower = LowerCase(name);
  const size_t at = lower.rfind(".tgc");
  if (at == std::string::npos || at == 0) return false;
  const std::string_view rest = std::string_view(lower).substr(at + 4);
  if (rest.empty()) return true;
  // The mailer's name for a second file of a name already there: "name.1", "name.2", ...
  return rest.size() >= 2 && rest[0] == '.' && Number(rest.substr(1), 0, kLargest).has_value();
}

// Holds no origin and no sequence. The newline at the end is part of the format: DecodeQueuedEvent
// takes its absence as a sign that the text is not whole.
std::string EncodeQueuedEvent(const std::string& destination, const BoutRecord& bout) {
  return std::string(kQueuedMagic) + " " + PlainNumber(kCircuitFormatVersion) + " " + destination +
         " " + BoutWord(bout) + "\n";
}

std::optional<CircuitEvent> DecodeQueuedEvent(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;  // cut short
  text.remove_suffix(1);
  const std::vector<std::string_view> w = Words(text);
  // The version is compared as text, so it must be written exactly as EncodeQueuedEvent writes it;
  // an event queued under another format version is not read.
  if (w.size() != 4 || w[0] != kQueuedMagic || w[1] != PlainNumber(kCircuitFormatVersion)) {
    return std::nullopt;
  }
  const std::optional<std::string> destination = Address(w[2]);
  std::optional<BoutRecord> bout = Bout(w[3]);
  if (!destination || !bout) return std::nullopt;
  // Only the destination and the bout are filled in; the origin and sequence keep their defaults,
  // and the caller has to set them before the event is written as a line.
  CircuitEvent event;
  event.destination = *destination;
  event.bout = std::move(*bout);
  return event;
}
