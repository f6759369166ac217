/*
 * Checks the numbering that lets boards exchange events over a carrier that may lose, repeat or
 * reorder files, using plain calls on a CircuitState in memory. On the receiving side, Arrive
 * returns the events whose turn has come and leaves later ones in pending, while NoteIssued
 * records how far an origin has numbered, so that ResendsToAsk can find what is missing. On the
 * sending side, IssueEvent numbers and keeps an event for its destination, MarkAllSent quiets it,
 * NoteResend wakes it and NoteAck drops it. The remaining tests take the same state through its
 * text form and into a new season.
 */
#include "game/circuit_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Found by the comparisons of vectors of marks, so beside the mark's own namespace.
bool operator==(const CircuitMark& a, const CircuitMark& b);
bool operator==(const CircuitMark& a, const CircuitMark& b) {
  return a.address == b.address && a.sequence == b.sequence;
}
void PrintTo(const CircuitMark& m, std::ostream* out);
void PrintTo(const CircuitMark& m, std::ostream* out) {
  *out << m.address << '@' << m.sequence;
}

namespace {

constexpr const char* kHere = "21:1/100";
constexpr const char* kA = "21:1/101";
constexpr const char* kB = "21:1/102";

// The text is built from the origin and number, so a test can rebuild the expected event and
// notice one that comes out with another's text.
StoredEvent EventFrom(const std::string& origin, int64_t sequence) {
  return {origin, kHere, sequence, "event-" + origin + "-" + std::to_string(sequence)};
}

// One thing a bundle brings: an event, or an issued line saying how far its origin has numbered.
struct Arrival {
  const char* origin;
  int64_t sequence;
  bool issuedLine = false;
};

// The expected values describe the state after the last arrival. Applied, high water and held
// cover kA alone, while resends covers every origin.
struct ArrivalCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::vector<int64_t> appliedFromA;  // in the order applied
  // The last number applied with none missing before it, or 0 when nothing could be applied.
  int64_t highWater;
  std::vector<int64_t> held;
  std::vector<CircuitMark> resends;
};

std::vector<CircuitMark> Marks(std::initializer_list<CircuitMark> marks) {
  return marks;
}

TEST(CircuitStateTest, EventsApplyOnceInSequenceWhateverTheOrderTheyArriveIn) {
  // Each resend mark names just the first missing number of its origin. With 1 applied and an
  // issued line of 4, events 2, 3 and 4 are all missing, yet only 2 is asked for, because the
  // sender's NoteResend takes the mark as "from here on". With 2 held and 4 issued, the mark is 1.
  const std::vector<ArrivalCase> cases = {
      {"in order", {{kA, 1}, {kA, 2}, {kA, 3}}, {1, 2, 3}, 3, {}, {}},
      {"each twice", {{kA, 1}, {kA, 1}, {kA, 2}, {kA, 2}}, {1, 2}, 2, {}, {}},
      // A file stored again as name.1, or an old file sent again, brings what was applied.
      {"an old file again", {{kA, 1}, {kA, 2}, {kA, 3}, {kA, 2}, {kA, 3}}, {1, 2, 3}, 3, {}, {}},
      {"reordered", {{kA, 3}, {kA, 1}, {kA, 2}}, {1, 2, 3}, 3, {}, {}},
      {"a held one twice", {{kA, 2}, {kA, 2}, {kA, 1}}, {1, 2}, 2, {}, {}},
      {"a gap", {{kA, 1}, {kA, 3}, {kA, 4}}, {1}, 1, {3, 4}, Marks({{kA, 2}})},
      {"a gap at the start", {{kA, 2}}, {}, 0, {2}, Marks({{kA, 1}})},
      {"a lost file the issued line shows", {{kA, 1}, {kA, 4, true}}, {1}, 1, {}, Marks({{kA, 2}})},
      {"the next one held, a later one missing",
       {{kA, 2}, {kA, 4, true}},
       {},
       0,
       {2},
       Marks({{kA, 1}})},
      {"an issued line already met", {{kA, 1}, {kA, 2}, {kA, 2, true}}, {1, 2}, 2, {}, {}},
      {"the gap filled", {{kA, 1}, {kA, 3}, {kA, 2}}, {1, 2, 3}, 3, {}, {}},
      {"origins counted apart",
       {{kB, 1}, {kA, 1}, {kB, 3}, {kA, 2}},
       {1, 2},
       2,
       {},
       Marks({{kB, 2}})},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    CircuitState state;
    std::vector<int64_t> applied;
    for (const Arrival& a : c.arrivals) {
      if (a.issuedLine) {
        // An issued line brings no event, so nothing is applied here; it only makes a loss at the
        // end of the sequence visible, where no later event would reveal the gap.
        NoteIssued(state, a.origin, a.sequence);
        continue;
      }
      // One arrival can release several events or none. In "the gap filled", 3 returns nothing and
      // is held, then 2 returns both 2 and 3; a repeat of an applied number returns nothing.
      for (const StoredEvent& e : Arrive(state, EventFrom(a.origin, a.sequence))) {
        EXPECT_EQ(e, EventFrom(e.origin, e.sequence));  // the text travels with it
        if (e.origin == kA) applied.push_back(e.sequence);
      }
    }
    EXPECT_EQ(applied, c.appliedFromA);
    // The origin must be on record even when its first event is only held, as in "a gap at the
    // start", where its high water is 0.
    ASSERT_NE(FindOrigin(state, kA), nullptr);
    EXPECT_EQ(FindOrigin(state, kA)->applied, c.highWater);
    std::vector<int64_t> held;
    for (const StoredEvent& e : state.pending) {
      // Held events of all origins share one list: in "origins counted apart", 3 from kB is still
      // waiting here while kA has none.
      if (e.origin == kA) held.push_back(e.sequence);
    }
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(ResendsToAsk(state), c.resends);
  }
}

TEST(CircuitStateTest, AcksAreEachOriginsHighWater) {
  CircuitState state;
  Arrive(state, EventFrom(kA, 1));
  Arrive(state, EventFrom(kA, 2));
  Arrive(state, EventFrom(kB, 2));  // held: nothing of kB applied yet
  // An origin with nothing applied is left out rather than acknowledged as 0.
  EXPECT_EQ(AcksToSend(state), Marks({{kA, 2}}));
}

// The tests using this issue events to kA alone, so the number is enough to tell them apart.
std::vector<int64_t> ToSend(const CircuitState& state) {
  std::vector<int64_t> sequences;
  for (const StoredEvent* e : EventsToSend(state)) sequences.push_back(e->sequence);
  return sequences;
}

TEST(CircuitStateTest, KeptEventsGoOnceAreSentAgainWhenAskedForAndLeaveWhenAcked) {
  CircuitState state;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(IssueEvent(state, kHere, kA, "bout" + std::to_string(i), "q" + std::to_string(i)), i);
  }
  EXPECT_EQ(IssuedToSay(state), Marks({{kA, 3}}));
  EXPECT_EQ(ToSend(state), (std::vector<int64_t>{1, 2, 3}));
  // Sending does not drop an event. It stays in kept until its ack comes, which is what makes the
  // resend below possible.
  MarkAllSent(state);
  EXPECT_EQ(ToSend(state), std::vector<int64_t>{});

  // An ack covers every number up to and including its own, so 1 leaves and 2 becomes the oldest
  // kept.
  NoteAck(state, kA, 1);
  ASSERT_EQ(state.kept.size(), 2U);
  EXPECT_EQ(state.kept.front().sequence, 2);
  NoteResend(state, kA, 2);  // 2 and 3 were lost on the way
  EXPECT_EQ(ToSend(state), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(IssueEvent(state, kHere, kA, "bout4", "q4"), 4);
  EXPECT_EQ(ToSend(state), (std::vector<int64_t>{2, 3, 4}));
  MarkAllSent(state);
  EXPECT_EQ(ToSend(state), std::vector<int64_t>{});

  NoteResend(state, kA, 1);  // acked already, so dropped: nothing to send
  NoteResend(state, kA, 9);  // never issued
  EXPECT_EQ(ToSend(state), std::vector<int64_t>{});
  NoteAck(state, kA, 99);  // more than was issued counts as all of it
  EXPECT_TRUE(state.kept.empty());
  // The ack of 99 is cut to 4, the last number issued. Stored as 99, it would count events 5 to 99
  // as received before they existed.
  EXPECT_EQ(FindDestination(state, kA)->acked, 4);
  NoteAck(state, kA, 2);  // an older bundle's ack, arriving late
  EXPECT_EQ(FindDestination(state, kA)->acked, 4);
}

TEST(CircuitStateTest, AQueueFileIsNumberedOnce) {
  CircuitState state;
  IssueEvent(state, kHere, kA, "bout", "0001.q");
  EXPECT_TRUE(IsConsumed(state, "0001.q"));
  EXPECT_FALSE(IsConsumed(state, "0002.q"));
  // The list names what to go on remembering. A name may be forgotten only once its queue file is
  // gone, or the same bout could be numbered a second time.
  ForgetConsumedExcept(state, {"0002.q"});
  EXPECT_FALSE(IsConsumed(state, "0001.q"));
}

// Fills every list and includes values that are awkward for a line of text: empty names, a folder
// with a space, and event text holding both spaces and a literal %20 that must not come back as a
// space.
CircuitState FullState() {
  CircuitState s;
  s.season = 3;
  s.fileSequence = 42;
  s.setAside = 2;
  s.origins.push_back({kA, 17, 18, 9, 8, 1766700000000, "quill_21-1-101-0_3_9.tgc.1"});
  s.origins.push_back({kB, 0, 0, 0, 0, 0, ""});
  s.destinations.push_back({kA, 20, 15, 19, 16});
  s.links.push_back({kA, 1766700000001, "quill_21-1-100-0_3_42.tgc"});
  s.links.push_back({kB, 0, ""});
  s.attaches.push_back({kB, "/var/spool/game folder/circuit/out/21-1-102-0/x.tgc"});
  s.kept.push_back({kHere, kA, 16, "A%20text with spaces"});
  s.pending.push_back({kA, kHere, 19, "held"});
  s.consumed.push_back("0001-q.evt");
  return s;
}

TEST(CircuitStateTest, TheStateFileReadsBackAsWritten) {
  const CircuitState state = FullState();
  const std::string text = EncodeCircuitState(state);
  EXPECT_EQ(text.substr(0, text.find('\n')), "tanglemat-circuit-state 1");
  const CircuitStateRead read = ParseCircuitState(text);
  ASSERT_TRUE(read.state) << read.error;
  EXPECT_EQ(*read.state, state);
  // A state with no entries at all must survive the trip as well, with its empty lists and default
  // numbers.
  const CircuitStateRead empty = ParseCircuitState(EncodeCircuitState(CircuitState{}));
  ASSERT_TRUE(empty.state) << empty.error;
  EXPECT_EQ(*empty.state, CircuitState{});
}

TEST(CircuitStateTest, TextThatIsNoStateFileIsRefusedWithItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"", "line 1: not a circuit state file"},
      {"season 1\n", "line 1: not a circuit state file"},
      {"tanglemat-circuit-state 1\nseason x\n", "line 2: a \"season\" line that is not whole"},
      {"tanglemat-circuit-state 1\nfile-sequence -1\n",
       "line 2: a \"file-sequence\" line that is not whole"},
      {"tanglemat-circuit-state 1\nwhat 1\n", "line 2: unknown line \"what\""},
      {"tanglemat-circuit-state 1\norigin 21:1/1 applied 1\n",
       "line 2: a \"origin\" line that is not whole"},
      {"tanglemat-circuit-state 1\nkept 21:1/1 21:1/2 0 x\n",
       "line 2: an event line that is not whole"},
      {"tanglemat-circuit-state 1\nkept 21:1/1 21:1/2 3\n",
       "line 2: an event line that is not whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CircuitStateRead read = ParseCircuitState(c.text);
    EXPECT_FALSE(read.state);
    EXPECT_EQ(read.error, c.error);
  }
}

TEST(CircuitStateTest, ANewSeasonClearsTheNumbersButNotTheBoardsOwnFileSequence) {
  CircuitState state = FullState();
  StartSeason(state, 4);
  EXPECT_EQ(state.season, 4);
  EXPECT_EQ(state.fileSequence, 42);
  EXPECT_EQ(state.setAside, 2);
  EXPECT_TRUE(state.kept.empty());
  EXPECT_TRUE(state.pending.empty());
  EXPECT_TRUE(state.destinations.empty());
  EXPECT_EQ(state.attaches.size(), 1U);  // the season file itself may still wait for its .flo
  // The origin's entry stays but its high water falls from 17 to 0, which keeps the name of the
  // last file received.
  EXPECT_EQ(FindOrigin(state, kA)->applied, 0);
  EXPECT_EQ(FindOrigin(state, kA)->lastInName, "quill_21-1-101-0_3_9.tgc.1");
  // With the old mark of 17 still in place, the new season's event 1 would look like one already
  // applied.
  EXPECT_EQ(FateOf(state, kA, 1), EventFate::Apply);
}

}  // namespace
