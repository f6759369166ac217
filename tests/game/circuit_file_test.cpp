// The circuit's files: written and read back, damaged ones refused whole, their names, the
// doors' queued events.
#include "game/circuit_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/crc32.h"
#include "platform/files.h"
#include "tests/support/door_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

// Writes sample circuit files, reads them back, and checks that a damaged one is refused with a
// reason and without a single visit. The Sample functions build the header, cards and bouts,
// SampleFile writes them in a fixed order, and Collect gathers what the reader visits into a Read
// for comparison. The damage cases edit that same text, so their line numbers depend on the order
// SampleFile writes in. Other tests cover files on disk, file names, queued events and percent
// words. The header leaves kind and version unset; SampleFile chooses the kind.
CircuitHeader SampleHeader() {
  CircuitHeader h;
  h.circuit = "quill-league";
  h.season = 3;
  h.origin = "21:1/100";
  h.sequence = 42;
  h.board = "The Quill \x8E Moor 100%";  // CP437 bytes and '%' travel encoded
  h.madeMillis = 1'798'000'000'123;
  return h;
}

// The opponent's home is a parameter so that it can match the destination of the event that
// carries the bout. The negative caller strength checks that a sign survives the encoding.
BoutRecord SampleBout(const std::string& opponentHome) {
  BoutRecord b;
  b.localMillis = 1'797'999'000'000;
  b.node = 3;
  b.callerRecord = 4;
  b.opponentRecord = 2;
  b.callerOwner = "ANN";
  b.opponentOwner = "BOB";
  b.opponentHome = opponentHome;
  b.winner = BoutWinner::Opponent;
  b.callerStrength = -2;
  b.opponentStrength = 40;
  b.caller = MakeWrestler("ANN", "Annihilator", 1);
  b.opponent = MakeWrestler("BOB", "Bobcat", 2);
  b.draws.states = {7, 8};
  b.draws.hits = {3, 4};
  b.choices = {1, 13, 0};
  return b;
}

// The first card is ordinary and the second holds the awkward values: bytes above ASCII, '%',
// quotes, trailing spaces, an empty taunt, and both ends of the 16-bit range in the move script.
std::vector<CircuitCard> SampleCards() {
  CircuitCard plain{"21:1/100", 42, MakeWrestler("BOB", "Bobcat")};
  plain.record.Wins = " 12";
  plain.record.Losses = "-3";
  plain.record.Score = " 999";
  CircuitCard odd{"21:1/100", 42, MakeWrestler("Zo\x84 100% Ok", "\xB0\xB1 the Grey  ", 1)};
  odd.record.Wins = odd.record.Losses = odd.record.Score = CounterText(0);  // " 0", as stored
  odd.record.CrowdTaunt = "";
  odd.record.OpponentTaunt = "say \"hi\" % ~ #";
  odd.record.MoveScript = {-1, 0, 32767, -32768, 5, 6, 7, 8, 9, 10};
  odd.record.ObjectTime = 80;
  odd.record.RestTime = 17;
  return {plain, odd};
}

// All that one read produced. The three kinds of mark share one list, so their order relative to
// each other can be checked too.
struct Read {
  CircuitCheck check;
  std::vector<CircuitCard> cards;
  std::vector<CircuitEvent> events;
  std::vector<std::string> marks;  // "ack 21:1/101 5"
};

// The callbacks hold a reference to r, so r must outlive the visitor and stay where it is during
// the read.
CircuitVisitor Collect(Read& r) {
  CircuitVisitor v;
  v.card = [&r](const CircuitCard& c) { r.cards.push_back(c); };
  v.event = [&r](const CircuitEvent& e) { r.events.push_back(e); };
  // Makes one callback for each kind of mark. The key is kept as a pointer, which is sound because
  // the callers below pass string literals.
  const auto mark = [&r](const char* key) {
    return [&r, key](const CircuitMark& m) {
      r.marks.push_back(std::string(key) + " " + m.address + " " + std::to_string(m.sequence));
    };
  };
  v.ack = mark("ack");
  v.issued = mark("issued");
  v.resend = mark("resend");
  return v;
}

Read ReadText(const std::string& text) {
  Read r;
  r.check = ReadCircuitText(text, Collect(r));
  return r;
}

std::string SampleFile(CircuitFileKind kind = CircuitFileKind::Bundle) {
  std::ostringstream out;
  CircuitWriter w{.out = &out};
  CircuitHeader h = SampleHeader();
  h.kind = kind;
  // The new season is set for a season file only.
  if (kind == CircuitFileKind::Season) h.newSeason = 4;
  WriteCircuitHeader(w, h);
  for (const CircuitCard& c : SampleCards()) WriteCircuitCard(w, c);
  WriteCircuitEvent(w, {"21:1/100", "21:1/101", 7, SampleBout("21:1/101")});
  WriteCircuitEvent(w, {"21:1/100", "21:1/102.4", 1, SampleBout("21:1/102.4")});
  WriteCircuitAck(w, {"21:1/101", 5});
  WriteCircuitIssued(w, {"21:1/101", 7});
  WriteCircuitResend(w, {"21:1/102.4", 3});
  WriteCircuitAck(w, {"21:1/102.4", 0});
  FinishCircuitFile(w);
  return out.str();
}

// The checksum line made again for text edited on purpose (a line a writer could not make).
std::string Resealed(const std::string& text) {
  // The checksum covers everything before its own line, including the line end just ahead of it.
  // The search runs from the back to find the final checksum line.
  const size_t last = text.rfind("checksum ");
  const std::string body = text.substr(0, last);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", Crc32Extend(0, body));
  return body + "checksum " + hex + "\n";
}

// Replaces from the first match of start up to the line end, which is kept. The match may fall
// inside a line, so a start has to be specific: "circuit " alone would already match within the
// first line's "tanglemat-circuit ". If start is not found, the last substr throws.
std::string ReplaceLine(const std::string& text, const std::string& start,
                        const std::string& with) {
  const size_t at = text.find(start);
  const size_t end = text.find('\n', at);
  return text.substr(0, at) + with + text.substr(end);
}

// Compares the encoded forms, so one check covers every field the encoding carries.
void ExpectSameBout(const BoutRecord& a, const BoutRecord& b) {
  EXPECT_EQ(EncodeBout(a), EncodeBout(b));
}

TEST(CircuitFile, ComesBackAsWritten) {
  const std::string text = SampleFile();
  // Every line printable ASCII, readable by the sysop.
  for (const char c : text) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);
  // Spaces become %20, the byte 8E becomes %8E and the percent sign itself becomes %25, so the
  // board's name stays one printable word.
  EXPECT_NE(text.find("\nboard The%20Quill%20%8E%20Moor%20100%25\n"), std::string::npos) << text;

  const Read r = ReadText(text);
  EXPECT_EQ(r.check.problem, "");
  ASSERT_TRUE(r.check.header);
  const CircuitHeader& h = *r.check.header;
  const CircuitHeader want = SampleHeader();
  EXPECT_EQ(h.version, kCircuitFormatVersion);
  EXPECT_EQ(h.kind, CircuitFileKind::Bundle);
  EXPECT_EQ(h.circuit, want.circuit);
  EXPECT_EQ(h.season, want.season);
  EXPECT_EQ(h.origin, want.origin);
  EXPECT_EQ(h.sequence, want.sequence);
  EXPECT_EQ(h.board, want.board);
  EXPECT_EQ(h.madeMillis, want.madeMillis);

  const std::vector<CircuitCard> cards = SampleCards();
  ASSERT_EQ(r.cards.size(), cards.size());
  for (size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(r.cards[i].home, cards[i].home);
    EXPECT_EQ(r.cards[i].version, cards[i].version);
    // Comparing the encoded records covers every stored field, and the message gives the card and
    // the byte offset that differ.
    const RecordBytes got = EncodeRecord(r.cards[i].record), sent = EncodeRecord(cards[i].record);
    for (size_t at = 0; at < got.size(); ++at) EXPECT_EQ(got[at], sent[at]) << i << " " << at;
  }
  EXPECT_EQ(r.cards[1].record.WrestlerName, "\xB0\xB1 the Grey");  // trimmed, as owners are
  ASSERT_EQ(r.events.size(), 2U);
  EXPECT_EQ(r.events[0].origin, "21:1/100");
  EXPECT_EQ(r.events[0].destination, "21:1/101");
  EXPECT_EQ(r.events[0].sequence, 7);
  ExpectSameBout(r.events[0].bout, SampleBout("21:1/101"));
  EXPECT_EQ(r.events[1].bout.opponentHome, "21:1/102.4");
  // An ack of 0 is valid, whereas a resend from 0 is refused in the damage table.
  EXPECT_EQ(r.marks, (std::vector<std::string>{"ack 21:1/101 5", "issued 21:1/101 7",
                                               "resend 21:1/102.4 3", "ack 21:1/102.4 0"}));

  // Written again from what was read: the same bytes.
  std::string again;
  // This writer hands its pieces to a sink, while SampleFile wrote to a stream, so equal bytes
  // also show that both outputs agree. The marks must be repeated in their first order for the
  // texts to match.
  CircuitWriter w{.sink = [&again](std::string_view piece) { again += piece; }};
  WriteCircuitHeader(w, h);
  for (const CircuitCard& c : r.cards) WriteCircuitCard(w, c);
  for (const CircuitEvent& e : r.events) WriteCircuitEvent(w, e);
  WriteCircuitAck(w, {"21:1/101", 5});
  WriteCircuitIssued(w, {"21:1/101", 7});
  WriteCircuitResend(w, {"21:1/102.4", 3});
  WriteCircuitAck(w, {"21:1/102.4", 0});
  FinishCircuitFile(w);
  EXPECT_EQ(again, text);

  // Only the members asked for are visited.
  int events = 0;
  // The other callbacks stay empty, and the cards and marks in the file must then be passed over
  // without a problem.
  CircuitVisitor onlyEvents;
  onlyEvents.event = [&events](const CircuitEvent&) { ++events; };
  EXPECT_EQ(ReadCircuitText(text, onlyEvents).problem, "");
  EXPECT_EQ(events, 2);
}

TEST(CircuitFile, ASeasonFileCarriesTheSeasonThatStarts) {
  const Read r = ReadText(SampleFile(CircuitFileKind::Season));
  EXPECT_EQ(r.check.problem, "");
  ASSERT_TRUE(r.check.header);
  EXPECT_EQ(r.check.header->kind, CircuitFileKind::Season);
  EXPECT_EQ(r.check.header->newSeason, 4);
}

TEST(CircuitFile, ADamagedFileIsRefusedWholeAndSaysWhy) {
  const std::string good = SampleFile();
  // The added 1 steps over the line end, so cutting the text at cardAt leaves exactly the whole
  // header.
  const size_t cardAt = good.find("\ncard ") + 1;
  std::string flipped = good;
  // One flipped bit is enough to change a CRC-32. The expected problem is the checksum's, not the
  // card line's.
  flipped[cardAt + 20] ^= 0x01;
  std::string crlf;
  for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* what;
    std::string text;
    std::string problem;
    bool header;  // whether the header is still given
  };
  // Edits to a line's content are resealed, since otherwise the checksum would be blamed and the
  // line's own check never reached. The header is still given when the damage comes after its last
  // line, and for an unknown version, but not when the header itself is cut or wrong. In the
  // resend case only the sequence is at fault: the address is the one the good file uses, but 0 is
  // not accepted.
  const Case cases[] = {
      {"a byte changed", flipped, "bad checksum", true},
      {"another version", "tanglemat-circuit 2\nanything at all\n", "unknown version 2", true},
      {"cut in a line", good.substr(0, cardAt + 30), "line 9: cut short", true},
      {"cut at a line's end", good.substr(0, cardAt), "cut short: no checksum", true},
      {"cut in the header", good.substr(0, 40), "line 3: cut short", false},
      {"no checksum line", good.substr(0, good.rfind("checksum")), "cut short: no checksum", true},
      {"an empty file", "", "an empty file", false},
      {"not ours", "OPUS packet\n", "not a circuit file", false},
      {"CR LF line ends", crlf, "not a circuit file", false},
      {"text after the checksum", good + "ack 21:1/101 6\n", "line 18: text after the checksum",
       true},
      {"a checksum not of hex", ReplaceLine(good, "checksum ", "checksum 1234567g"),
       "line 17: not a checksum", true},
      {"a line that cannot be read", Resealed(ReplaceLine(good, "ack 21:1/101", "ack 21:1/101")),
       "line 13: an ack line that cannot be read", true},
      {"an unknown line", Resealed(ReplaceLine(good, "issued ", "greeting hello")),
       "line 14: an unknown line", true},
      {"a resend from 0", Resealed(ReplaceLine(good, "resend ", "resend 21:1/102.4 0")),
       "line 15: a resend line that cannot be read", true},
      {"a bout that is no record",
       Resealed(ReplaceLine(good, "event 21:1/100 21:1/101", "event 21:1/100 21:1/101 7 QUJD")),
       "line 11: an event line that cannot be read", true},
      {"a card with a field missing", Resealed(ReplaceLine(good, "card ", "card 21:1/100 42 X")),
       "line 9: a card line that cannot be read", true},
      {"a header line out of order", Resealed(ReplaceLine(good, "season ", "origin 21:1/100")),
       "line 4: not the header's season line", false},
      {"a name no circuit has", Resealed(ReplaceLine(good, "circuit quill", "circuit two words")),
       "line 3: not the header's circuit line", false},
      {"a header only", Resealed(good.substr(0, good.find("\nboard")) + "\nchecksum 0\n"),
       "cut short: the header is not whole", false},
      {"a byte not printable", Resealed(ReplaceLine(good, "board ", "board A\tB")),
       "line 7: a byte that is not printable", false},
      {"a line too long", Resealed(ReplaceLine(good, "issued ", std::string(3000, 'x'))),
       "line 14: too long", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = ReadText(c.text);
    EXPECT_EQ(r.check.problem, c.problem);
    EXPECT_EQ(r.check.header.has_value(), c.header);
    // Nothing of a file that is not whole is visited.
    EXPECT_TRUE(r.cards.empty() && r.events.empty() && r.marks.empty());
  }
  // The header of an unknown version still tells which version it was, even with nothing after the
  // first line.
  EXPECT_EQ(ReadText("tanglemat-circuit 2\n").check.header->version, 2);
}

class CircuitFileOnDiskTest : public DoorTest {};

TEST_F(CircuitFileOnDiskTest, ReadsAFileAndRefusesWhatIsNoRegularFile) {
  const std::string text = SampleFile();
  std::string big = text;  // more than one read block: cards past 64 KB
  {
    std::ostringstream out;
    CircuitWriter w{.out = &out};
    WriteCircuitHeader(w, SampleHeader());
    // The cards are built anew on each pass, and the temporary vector lives until the call ends,
    // so the reference into it holds.
    for (int i = 0; i < 1500; ++i) WriteCircuitCard(w, SampleCards()[i % 2]);
    FinishCircuitFile(w);
    big = out.str();
  }
  // Guards the sample itself: if cards became shorter, the big file might no longer span several
  // blocks and the test would prove less.
  ASSERT_GT(big.size(), 128U * 1024U);
  ReplaceFileContents("a.tgc", text);
  ReplaceFileContents("big.tgc", big);
  Read r;
  r.check = ReadCircuitFile("a.tgc", Collect(r));
  EXPECT_EQ(r.check.problem, "");
  EXPECT_EQ(r.events.size(), 2U);
  Read b;
  b.check = ReadCircuitFile("big.tgc", Collect(b));
  EXPECT_EQ(b.check.problem, "");
  EXPECT_EQ(b.cards.size(), 1500U);

  // A file that cannot be opened throws, unlike a damaged one, which is reported in the check's
  // problem.
  EXPECT_THROW(ReadCircuitFile("missing.tgc", {}), FileFault);
  // Opening a FIFO to read normally waits for a writer, and there is none here, so a plain open
  // would hang the test.
  ASSERT_EQ(mkfifo("fifo.tgc", 0600), 0);
  try {
    ReadCircuitFile("fifo.tgc", {});
    // Reached only when nothing was thrown. The catch is written out so that the fault's location
    // can be checked as well.
    ADD_FAILURE() << "a FIFO was read";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.location, kLocationCircuit);
  }
}

// The name joins circuit, origin, season and sequence with '_'. The origin's separators become '-'
// and a missing point is written as 0, so 21:1/100 with season 3 and sequence 42 ends in
// "21-1-100-0_3_42.tgc".
TEST(CircuitFile, NamesItsFilesAndKnowsThemInAnInbound) {
  CircuitHeader h = SampleHeader();
  EXPECT_EQ(CircuitFileName(h), "quill-league_21-1-100-0_3_42.tgc");
  h.origin = "2:5020/1042.17";
  h.circuit = "a_b";
  EXPECT_EQ(CircuitFileName(h), "a_b_2-5020-1042-17_3_42.tgc");
  // The ending counts in any letter case and may be followed by a dot and digits, as in
  // "x.tgc.12".
  for (const char* yes : {"quill-league_21-1-100-0_3_42.tgc", "x.tgc.1", "x.tgc.12", "X.TGC"}) {
    EXPECT_TRUE(IsCircuitFileName(yes)) << yes;
  }
  // A leading dot, an empty or non-digit suffix, or anything after the digits rules a name out.
  for (const char* no : {".x.tgc", ".tgc", "x.tgc.", "x.tgc.1a", "x.tgcz", "x.tgc.-1", "x.tg",
                         "0000ffff.flo", "x.tgc.bsy", ""}) {
    EXPECT_FALSE(IsCircuitFileName(no)) << no;
  }
}

// A queued event keeps only its destination and its bout, so origin and sequence come back as ""
// and 0.
TEST(CircuitFile, AQueuedEventComesBackAndACutOneDoesNot) {
  const std::string text = EncodeQueuedEvent("21:1/101", SampleBout("21:1/101"));
  EXPECT_EQ(text.back(), '\n');
  const std::optional<CircuitEvent> back = DecodeQueuedEvent(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->destination, "21:1/101");
  EXPECT_EQ(back->origin, "");
  EXPECT_EQ(back->sequence, 0);
  ExpectSameBout(back->bout, SampleBout("21:1/101"));
  // The last cut removes just the final line end, and even that makes the text incomplete.
  for (size_t cut : {size_t{0}, size_t{10}, text.size() - 1}) {
    EXPECT_FALSE(DecodeQueuedEvent(text.substr(0, cut))) << cut;
  }
  std::string damaged = text;
  // The choice between 'A' and 'B' guarantees that the byte really changes, whatever it was.
  damaged[text.size() - 20] = damaged[text.size() - 20] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(DecodeQueuedEvent(damaged));

  // An event line on its own, as the engine keeps one.
  const CircuitEvent event{"21:1/100", "21:1/101", 9, SampleBout("21:1/101")};
  const std::optional<CircuitEvent> line = ParseCircuitEventLine(CircuitEventLine(event));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->sequence, 9);
  ExpectSameBout(line->bout, event.bout);
  EXPECT_FALSE(ParseCircuitEventLine("event 21:1/100 21:1/101 0 AAAA"));
}

TEST(CircuitFile, PercentWordsBothWays) {
  struct Case {
    std::string text, word;
  };
  // Empty text is written as a lone "%", because an empty word would vanish between the spaces of
  // a line. The zero byte needs its length given, or the string would end before it.
  const Case cases[] = {{"", "%"},          {"Bob", "Bob"},         {"a b", "a%20b"},
                        {"100%", "100%25"}, {"\x8E\xFF", "%8E%FF"}, {std::string("\0", 1), "%00"},
                        {"~!", "~!"}};
  for (const Case& c : cases) {
    EXPECT_EQ(PercentEncode(c.text), c.word);
    EXPECT_EQ(PercentDecode(c.word), c.text) << c.word;
  }
  // Hex digits are written in upper case but read in either.
  EXPECT_EQ(PercentDecode("%8e"), "\x8E");
  // A '%' that does not stand alone needs two hex digits after it, so "50%" is refused although
  // "%" is not. A raw space is refused too, since it separates words.
  for (const char* bad : {"", "%%", "%2", "%G0", "a b", "50%"}) {
    EXPECT_FALSE(PercentDecode(bad)) << bad;
  }
}

}  // namespace
