// Other boards' bouts applied to player.dat once: the batch, and a journal left at each point a
// kill can leave it finished as if the batch had run whole.
#include "game/circuit_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/bout_log.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

constexpr const char* kOrigin = "21:1/101";

class CircuitJournalTest : public DoorTest {
 protected:
  CircuitJournalTest() {
    mkdir("circuit", 0777);
    SeedPlayerFile();
    home = AppendCallersWrestler("Home Owner", "The Home Wrestler");
  }
  // A bout fought on the origin by its caller against our wrestler; won when he ends stronger.
  CircuitEvent EventOf(int64_t sequence, bool homeWins) {
    CircuitEvent e;
    e.origin = kOrigin;
    e.destination = "21:1/100";
    e.sequence = sequence;
    e.bout.localMillis = 1000 + sequence;
    e.bout.callerOwner = "Far Caller";
    e.bout.caller = MakeWrestler("Far Caller", "Far Away");
    e.bout.opponentOwner = "Home Owner";
    e.bout.opponent = ReadRecord(home);
    e.bout.opponentRecord = 77;  // the origin knows nothing of our numbers
    e.bout.opponentHome = "21:1/100";
    e.bout.callerStrength = homeWins ? 5 : 40;
    e.bout.opponentStrength = homeWins ? 30 : 2;
    e.bout.winner = homeWins ? BoutWinner::Opponent : BoutWinner::Caller;
    return e;
  }
  static std::vector<BoutRecord> Bouts() {
    std::vector<BoutRecord> bouts;
    ForEachBoutNewestFirst(100, [&](const BoutRecord& b) {
      bouts.insert(bouts.begin(), b);
      return true;
    });
    return bouts;
  }
  static CircuitState StateApplied(int64_t hw) {
    CircuitState s;
    s.fileSequence = 5;
    MarkApplied(s, kOrigin, hw);
    return s;
  }
  std::string Counters() const {
    const WrestlerRecord r = ReadRecord(home);
    return r.Wins + "|" + r.Losses + "|" + r.Score;
  }

  int32_t home = 0;
};

TEST_F(CircuitJournalTest, ABatchCountsEachBoutForItsHomeWrestlerAndLogsItAsFoughtHere) {
  CircuitEvent stranger = EventOf(3, true);
  stranger.bout.opponentOwner = "Nobody Here";
  stranger.bout.opponent.WrestlerName = "Gone";
  const int found = ApplyCircuitEvents(
      {EventOf(1, true), EventOf(2, true), stranger, EventOf(4, false)}, StateApplied(4), 555, 100);
  EXPECT_EQ(found, 3);
  EXPECT_EQ(Counters(), " 2  | 1  | 1  ");
  const std::vector<BoutRecord> bouts = Bouts();
  ASSERT_EQ(bouts.size(), 3U);
  for (const BoutRecord& b : bouts) {
    EXPECT_EQ(b.callerHome, kOrigin);
    EXPECT_EQ(b.opponentHome, "");
    EXPECT_EQ(b.opponentRecord, home);
    EXPECT_EQ(b.localMillis, 555);
  }
  EXPECT_EQ(ReadCircuitState().origins.at(0).applied, 4);
  EXPECT_FALSE(FileExists(kCircuitJournalName));
}

TEST_F(CircuitJournalTest, TheJournalReadsBackAsWrittenAndATornOneIsRefused) {
  ApplyJournal j;
  j.keep = 50;
  j.boutsBefore = 12;
  j.changes.push_back({3, "Owner With %", "Name  Two", {1, 2, -1}, {2, 2, 0}});
  j.applied.emplace_back(kOrigin, 9);
  j.bouts.push_back(EncodeBout(EventOf(1, true).bout));
  const std::string text = EncodeApplyJournal(j);
  EXPECT_EQ(ParseApplyJournal(text), j);
  EXPECT_FALSE(ParseApplyJournal(text.substr(0, text.size() - 4)));
  EXPECT_FALSE(ParseApplyJournal("tanglemat-circuit-journal 1\nchange 3 a%2 b 0 0 0 1 0 1\nend\n"));
}

// A kill before the records were written: the recovery counts the bouts again as the apply
// did, so a counter no bout touched keeps its stored text ("0   ", not " 0  ").
TEST_F(CircuitJournalTest, ARecoveryWritesTheRecordAsTheApplyWould) {
  const std::string fresh = ReadWholeFile("player.dat").value();
  ApplyCircuitEvents({EventOf(1, false)}, StateApplied(1), 555, 100);
  const std::string players = ReadWholeFile("player.dat").value();
  EXPECT_EQ(Counters(), "0   | 1  |-1  ");
  ApplyJournal j;
  j.keep = 100;
  j.changes.push_back({home, "Home Owner", "The Home Wrestler", {0, 0, 0}, {0, 1, -1}});
  j.applied.emplace_back(kOrigin, 1);
  for (const BoutRecord& b : Bouts()) j.bouts.push_back(EncodeBout(b));
  ReplaceFileContents("player.dat", fresh);
  std::remove(kBoutLogName);
  WriteCircuitState(StateApplied(0));
  ReplaceFileContents(kCircuitJournalName, EncodeApplyJournal(j));

  RecoverCircuitJournal();
  EXPECT_EQ(ReadWholeFile("player.dat").value(), players);
  EXPECT_EQ(Bouts().size(), 1U);
  EXPECT_FALSE(FileExists(kCircuitJournalName));
}

// Each point a kill can stop a batch at, after its journal is in: the recovery (at the next
// toss, or before the next local result) ends in the same files, with nothing counted twice.
TEST_F(CircuitJournalTest, AJournalLeftAtAnyPointIsFinishedOnce) {
  const CircuitEvent first = EventOf(1, true), second = EventOf(2, false);
  // The batch run whole, for the files every recovery must end in.
  ApplyCircuitEvents({first, second}, StateApplied(2), 555, 100);
  const std::string players = ReadWholeFile("player.dat").value();
  const std::string bouts = ReadWholeFile(kBoutLogName).value();
  const std::string state = ReadWholeFile(kCircuitStateName).value();
  const std::vector<BoutRecord> logged = Bouts();

  const std::string freshPlayers = [&] {
    WrestlerRecord r = ReadRecord(home);
    r.Wins = r.Losses = r.Score = "0";
    std::string bytes = players;
    const RecordBytes image = EncodeRecord(r);
    bytes.replace(static_cast<size_t>(home - 1) * kWrestlerRecordSize, kWrestlerRecordSize,
                  reinterpret_cast<const char*>(image.data()), image.size());
    return bytes;
  }();
  ApplyJournal j;
  j.keep = 100;
  j.changes.push_back({home, "Home Owner", "The Home Wrestler", {0, 0, 0}, {1, 1, 0}});
  j.applied.emplace_back(kOrigin, 2);
  for (const BoutRecord& b : logged) j.bouts.push_back(EncodeBout(b));

  enum Cut { JournalOnly, RecordsWritten, OneBout, BothBouts, StateWritten };
  for (const Cut cut : {JournalOnly, RecordsWritten, OneBout, BothBouts, StateWritten}) {
    SCOPED_TRACE(static_cast<int>(cut));
    ReplaceFileContents("player.dat", cut >= RecordsWritten ? players : freshPlayers);
    std::remove(kBoutLogName);
    for (size_t i = 0; i < (cut >= BothBouts ? 2U : cut == OneBout ? 1U : 0U); ++i) {
      AppendBout(logged[i], 100);
    }
    if (cut >= StateWritten) {
      ReplaceFileContents(kCircuitStateName, state);
    } else {
      WriteCircuitState(StateApplied(0));
    }
    ReplaceFileContents(kCircuitJournalName, EncodeApplyJournal(j));

    RecoverCircuitJournal();
    EXPECT_EQ(ReadWholeFile("player.dat").value(), players);
    EXPECT_EQ(ReadWholeFile(kBoutLogName).value(), bouts);
    EXPECT_EQ(ReadCircuitState().origins.at(0).applied, 2);
    EXPECT_FALSE(FileExists(kCircuitJournalName));
    RecoverCircuitJournal();  // nothing left to do
    EXPECT_EQ(ReadWholeFile("player.dat").value(), players);
  }
}

TEST_F(CircuitJournalTest, ALocalResultWaitsForALeftJournalToBeFinished) {
  WriteCircuitState(StateApplied(0));
  ApplyJournal j;
  j.changes.push_back({home, "Home Owner", "The Home Wrestler", {0, 0, 0}, {1, 0, 1}});
  j.applied.emplace_back(kOrigin, 1);
  ReplaceFileContents(kCircuitJournalName, EncodeApplyJournal(j));
  const WrestlerRecord rival = ReadRecord(1);
  RecordMatchResult({home, "Home Owner", "The Home Wrestler", 50},
                    {1, TrimRight(rival.OwnerName), TrimRight(rival.WrestlerName), 10});
  EXPECT_EQ(Counters(), " 2  | 0  | 2  ");  // the journal's win, then the local one
  EXPECT_FALSE(FileExists(kCircuitJournalName));
  EXPECT_EQ(ReadCircuitState().origins.at(0).applied, 1);
}

TEST_F(CircuitJournalTest, AJournalThatDoesNotReadIsLeftAndSaid) {
  ReplaceFileContents(kCircuitJournalName, "tanglemat-circuit-journal 1\nchange x\n");
  try {
    RecoverCircuitJournal();
    ADD_FAILURE() << "no fault";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.location, kLocationCircuit);
  }
  EXPECT_TRUE(FileExists(kCircuitJournalName));
  // The door plays on: the local result is recorded, the fault logged.
  const WrestlerRecord rival = ReadRecord(1);
  RecordMatchResult({home, "Home Owner", "The Home Wrestler", 50},
                    {1, TrimRight(rival.OwnerName), TrimRight(rival.WrestlerName), 10});
  EXPECT_EQ(Counters(), " 1  |0   | 1  ");
  EXPECT_NE(ReadWholeFile("LINTEL.ERR").value_or("").find("162"), std::string::npos);
}

}  // namespace
