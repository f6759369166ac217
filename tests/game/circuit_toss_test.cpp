// Boards of a circuit side by side in one scratch folder, each link a filebox that is the other
// board's inbound (the mailer's part done by the test): packs and tosses in turn, and what the
// state, the cards and player.dat hold after each.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/bout_log.h"
#include "game/circuit_cards.h"
#include "game/circuit_commands.h"
#include "game/circuit_file.h"
#include "game/circuit_queue.h"
#include "game/circuit_state.h"
#include "game/player_file.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

namespace fs = std::filesystem;

// Configure names this address as the coordinator on every board, so the season command works at A
// and is refused at B.
constexpr const char* kA = "21:1/1";
constexpr const char* kB = "21:1/2";

// What a command returned and what it wrote to its two streams. The tests expect code 0 even when
// files were set aside, and 1 when the command could not run at all.
struct Said {
  int code = 0;
  std::string out, err;
};

// A command of the circuit run in a child in folder and killed with SIGKILL delay microseconds
// after it started (nothing of it runs on): the child's wait status.
int KilledAfter(const std::string& folder, int (*command)(std::ostream&, std::ostream&),
                long delay) {
  // The child has a working folder of its own, so its change of folder does not move the test out
  // of root and At is not needed here.
  const pid_t pid = fork();
  if (pid == 0) {
    fs::current_path(folder);
    std::ostringstream out, err;
    // _exit ends the child without running the destructors and exit handlers it copied from the
    // test process, the fixture's among them.
    _exit(command(out, err));
  }
  usleep(static_cast<useconds_t>(delay));
  // A child that has already ended stays a zombie until waitpid, so its pid cannot belong to
  // another process yet. The status then shows a normal exit instead of a signal.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Two boards, "a" and "b", each a game folder with its own player.dat, circuit.cfg and inbound.
// Nothing runs by itself: a test moves bouts, cards and acks by calling Pack at one board and Toss
// at the other, in the order it wants to examine.
class CircuitTossTest : public DoorTest {
 protected:
  CircuitTossTest() {
    // Taken as an absolute path before the first At, since At returns to it after every body and
    // the links in circuit.cfg are read from inside the board folders.
    root = fs::current_path().string();
    for (const char* board : {"a", "b"}) {
      fs::create_directories(root + "/" + board + "/in");
      // The seeded file holds the two house wrestlers, so the wrestler appended further down
      // becomes record 3 on each board. FightBea and BeaCounters rely on that number.
      At(board, [] { SeedPlayerFile(); });
    }
    // The links cross: what A packs for 21:1/2 lands directly in B's inbound, and the other way
    // round, so a Pack needs no mailer before the Toss.
    Configure("a", kA, "link = 21:1/2 filebox " + Inbound("b"));
    Configure("b", kB, "link = 21:1/1 filebox " + Inbound("a"));
    At("a", [] { AppendCallersWrestler("Ann", "Ann Arbor"); });
    At("b", [] { AppendCallersWrestler("Bea", "Bea Bop"); });
  }

  std::string Inbound(const std::string& board) const { return root + "/" + board + "/in"; }
  // Overwrites the whole circuit.cfg, so a test can give a board another circuit, address or link
  // between two packs. The links text is written last and may hold several lines, as the hub's
  // does with its relay setting.
  void Configure(const std::string& board, const std::string& address, const std::string& links,
                 const std::string& circuit = "testleague") {
    std::ofstream(root + "/" + board + "/circuit.cfg")
        << "circuit = " << circuit << "\naddress = " << address << "\ncoordinator = " << kA
        << "\ninbound = " << Inbound(board) << "\n"
        << links << "\n";
  }
  // The game finds its files relative to the current folder, so this is how a test plays one
  // board. A failed ASSERT in body returns from body only, and the folder is still put back.
  void At(const std::string& board, const std::function<void()>& body) {
    fs::current_path(root + "/" + board);
    body();
    fs::current_path(root);
  }
  Said Command(const std::string& board, int (*command)(std::ostream&, std::ostream&)) {
    Said said;
    At(board, [&] {
      std::ostringstream out, err;
      said.code = command(out, err);
      said.out = out.str();
      said.err = err.str();
    });
    return said;
  }
  Said Pack(const std::string& board) { return Command(board, CircuitPackCommand); }
  Said Toss(const std::string& board) { return Command(board, CircuitTossCommand); }
  std::vector<std::string> InboundFiles(const std::string& board) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Inbound(board))) {
      names.push_back(e.path().filename().string());
    }
    // A directory is listed in no particular order; sorting makes at(0) the same file on each run.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A's caller fights B's wrestler Bea from her card, and the bout is queued for her home.
  void FightBea(bool beaWins) {
    At("a", [&] {
      std::optional<CircuitCard> bea;
      // The callback returns true to go on, so the search ends at the first card owned by Bea.
      ForEachCircuitCard([&](const HomeCards&, const CircuitCard& card) {
        if (Trim(card.record.OwnerName) == "Bea") bea = card;
        return !bea;
      });
      ASSERT_TRUE(bea) << "no card of Bea at A";
      // The bout is filled in by hand and no match is played. The strengths agree with the winner,
      // 5 against 30 when Bea wins and 40 against 2 when she loses. callerHome and opponentRecord
      // are left unset, as the home board has to supply them.
      BoutRecord b;
      b.localMillis = 1000;
      b.callerRecord = 3;
      b.callerOwner = "Ann";
      b.caller = ReadRecord(3);
      b.opponentOwner = "Bea";
      b.opponent = bea->record;
      b.opponentHome = kB;
      b.callerStrength = beaWins ? 5 : 40;
      b.opponentStrength = beaWins ? 30 : 2;
      b.winner = beaWins ? BoutWinner::Opponent : BoutWinner::Caller;
      // This only puts the bout in A's queue; it gets its event number when A packs.
      QueueCircuitBout(kB, b);
    });
  }
  // Wins, losses and score of Bea's record in B's player.dat, not of her card at A. A win adds one
  // to the score and a loss takes one off, so one loss reads "0/1/-1" and one of each "1/1/0".
  std::string BeaCounters() {
    std::string counters;
    At("b", [&] {
      const WrestlerRecord r = ReadRecord(3);
      counters = Trim(r.Wins) + "/" + Trim(r.Losses) + "/" + Trim(r.Score);
    });
    return counters;
  }
  // Read from the board's folder each time, so it shows what the last command left on disk.
  CircuitState StateOf(const std::string& board) {
    CircuitState state;
    At(board, [&] { state = ReadCircuitState(); });
    return state;
  }
  // B's cards reach A, so A's callers can fight them.
  void CardsOfBAtA() {
    // An ASSERT here leaves this helper only; the test that called it carries on and fails at its
    // own checks.
    ASSERT_EQ(Pack("b").code, 0);
    ASSERT_EQ(Toss("a").code, 0);
  }

  std::string root;
};

TEST_F(CircuitTossTest, ABoutAtOneBoardReachesTheOtherOnceAndItsAckEmptiesTheKeptEvents) {
  CardsOfBAtA();
  int64_t cards = 0;
  At("a", [&] { cards = CircuitCardCount(); });
  EXPECT_EQ(cards, 3);  // B's two house wrestlers and Bea

  // Bea loses, so the one event must show up in her counters at home as a single loss.
  FightBea(false);
  const Said pack = Pack("a");
  EXPECT_EQ(pack.code, 0) << pack.err;
  EXPECT_NE(pack.out.find("1 events (1 newly queued)"), std::string::npos) << pack.out;
  ASSERT_EQ(InboundFiles("b").size(), 1U);

  const Said toss = Toss("b");
  EXPECT_EQ(toss.code, 0) << toss.err;
  // The three cards travel with every bundle of A: its two house wrestlers and Ann.
  EXPECT_EQ(toss.out,
            "tossed 1 files: 1 events applied, 0 duplicates, 0 held, 3 cards; 0 set aside\n");
  EXPECT_EQ(BeaCounters(), "0/1/-1");
  EXPECT_TRUE(InboundFiles("b").empty());
  At("b", [] {
    std::vector<BoutRecord> bouts;
    ForEachBoutNewestFirst(10, [&](const BoutRecord& b) {
      bouts.push_back(b);
      return true;
    });
    ASSERT_EQ(bouts.size(), 1U);
    // FightBea set neither of these two: the home board knows the sender's address, and finds the
    // record number of its own wrestler.
    EXPECT_EQ(bouts[0].callerHome, kA);
    EXPECT_EQ(bouts[0].opponentRecord, 3);
  });

  // The sender keeps an event after sending it, so that it can be sent again until the other board
  // acknowledges it.
  EXPECT_EQ(StateOf("a").kept.size(), 1U);
  const Said status = Command("a", CircuitStatusCommand);
  EXPECT_NE(status.out.find("waiting for an ack: 1 event for 21:1/2"), std::string::npos)
      << status.out;
  // B's next bundle carries the ack, and A drops the kept event when it tosses that bundle. Bea's
  // counters must not move in this second round.
  Pack("b");
  Toss("a");
  EXPECT_TRUE(StateOf("a").kept.empty());
  EXPECT_EQ(BeaCounters(), "0/1/-1");
}

TEST_F(CircuitTossTest, ACopyStoredAsName1AndAnOldFileSentAgainApplyNothingTwice) {
  CardsOfBAtA();
  FightBea(false);
  Pack("a");
  const std::string name = InboundFiles("b").at(0);
  const std::string bundle = Inbound("b") + "/" + name;
  // A mailer that finds the name taken may store the file with ".1" added. Both copies lie in the
  // inbound for the same toss, so one applies the event and the other counts as a duplicate.
  fs::copy_file(bundle, bundle + ".1");
  fs::copy_file(bundle, root + "/old.tgc");
  EXPECT_NE(Toss("b").out.find("1 events applied, 1 duplicates"), std::string::npos);
  // This copy arrives after the first toss has finished, so the duplicate can be recognised only
  // from what B stored on disk.
  fs::copy_file(root + "/old.tgc", bundle);
  EXPECT_NE(Toss("b").out.find("0 events applied, 1 duplicates"), std::string::npos);
  EXPECT_EQ(BeaCounters(), "0/1/-1");
}

TEST_F(CircuitTossTest, ALostBundleIsAskedForAgainAndHealsAtTheNextRound) {
  CardsOfBAtA();
  FightBea(false);
  Pack("a");
  const std::string first = InboundFiles("b").at(0);
  FightBea(true);
  // Event 1 has been sent and waits for its ack, so this second bundle brings event 2 alone. With
  // the first bundle gone, B sees 2 without 1.
  Pack("a");
  fs::remove(Inbound("b") + "/" + first);  // lost on the way

  // Events of one sender are applied in order: 2 is held until 1 arrives, and Bea's counters stay
  // at zero.
  EXPECT_NE(Toss("b").out.find("0 events applied, 0 duplicates, 1 held"), std::string::npos);
  EXPECT_EQ(BeaCounters(), "0/0/0");
  const Said status = Command("b", CircuitStatusCommand);
  EXPECT_NE(status.out.find("gap: 21:1/1 from event 1 (1 held"), std::string::npos) << status.out;

  Pack("b");  // asks for 1 again
  Toss("a");
  Pack("a");  // sends 1 and 2 again
  // Three events are at hand, the held 2 and the resent 1 and 2. Event 1 and one copy of 2 are
  // applied, and the other copy of 2 is the duplicate.
  EXPECT_NE(Toss("b").out.find("2 events applied, 1 duplicates"), std::string::npos);
  EXPECT_EQ(BeaCounters(), "1/1/0");
  // With the gap filled, B's next pack has nothing left to ask for.
  EXPECT_TRUE(ResendsToAsk(StateOf("b")).empty());
}

// A queued bout that does not read would be read again at every pack: it is set aside once.
TEST_F(CircuitTossTest, AQueuedBoutThatDoesNotReadIsSetAsideByThePack) {
  CardsOfBAtA();
  FightBea(false);
  const std::string queue = root + "/a/circuit/queue/";
  // Lies beside the good bout FightBea queued, to show that an unreadable file does not keep the
  // others from being packed.
  std::ofstream(queue + "00000000000000000001-host-1-1.bout") << "tanglemat-queued 1 21:1/2 @@@";
  const Said pack = Pack("a");
  EXPECT_EQ(pack.code, 0) << pack.err;
  EXPECT_NE(pack.out.find("(1 newly queued)"), std::string::npos) << pack.out;
  EXPECT_NE(pack.err.find("00000000000000000001-host-1-1.bout set aside"), std::string::npos)
      << pack.err;
  // Empty because both files left it by different ways: the good bout was numbered, and the other
  // was moved to set-aside.
  EXPECT_TRUE(fs::is_empty(queue));
  EXPECT_TRUE(fs::exists(root + "/a/circuit/set-aside/00000000000000000001-host-1-1.bout"));
  EXPECT_EQ(StateOf("a").setAside, 1);
}

TEST_F(CircuitTossTest, AFileThatMayNotBeAppliedIsSetAsideAndLogged) {
  CardsOfBAtA();
  FightBea(false);
  // The same bout as A would send it, in files B must not apply.
  Configure("a", kA, "link = 21:1/2 filebox " + Inbound("b"), "otherleague");
  Pack("a");
  Configure("a", kA, "link = 21:1/2 filebox " + Inbound("b"));
  std::string bad;
  At("a", [&] {
    CircuitState s = ReadCircuitState();
    // A bundle is stamped with the season in the state, so changing the state for one pack gives a
    // file of season 7, with "_7_" in its name.
    s.season = 7;
    WriteCircuitState(s);
  });
  Pack("a");  // of season 7
  At("a", [&] {
    CircuitState s = ReadCircuitState();
    s.season = 1;
    WriteCircuitState(s);
  });
  Pack("a");
  // The last one's checksum broken: one letter of its body changed.
  const std::vector<std::string> names = InboundFiles("b");
  // One file from each of the three packs: another circuit, another season, and one that is right
  // until its body is changed below.
  ASSERT_EQ(names.size(), 3U);
  for (const std::string& name : names) {
    std::string text = ReadWholeFile(Inbound("b") + "/" + name).value();
    // These two keep their checksums intact, so that each is refused for its circuit or its season
    // and not for a broken body.
    if (name.find("otherleague") != std::string::npos || name.find("_7_") != std::string::npos) {
      continue;
    }
    // The two finds give the second line end, and 5 further on is the fifth character of the third
    // line.
    const size_t at = text.find('\n', text.find('\n') + 1) + 5;
    // Swapping between x and y makes sure the byte changes whatever it was, while the length stays
    // the same.
    text[at] = text[at] == 'x' ? 'y' : 'x';
    ReplaceFileContents(Inbound("b") + "/" + name, text);
    bad = name;
  }
  // And one that says it is from B itself.
  Configure("a", kB, "link = 21:1/9 filebox " + Inbound("b"));
  // A packs under B's address with a link to 21:1/9 that leads to B's inbound, so B receives a
  // bundle naming B as its sender.
  const Said fromB = Pack("a");
  EXPECT_EQ(fromB.code, 0) << fromB.err;

  const Said toss = Toss("b");
  // Refused files are no failure of the toss: it ends with 0, empties the inbound and counts all
  // four.
  EXPECT_EQ(toss.code, 0);
  EXPECT_NE(toss.out.find("0 events applied"), std::string::npos) << toss.out;
  EXPECT_NE(toss.out.find("4 set aside"), std::string::npos) << toss.out;
  EXPECT_EQ(BeaCounters(), "0/0/0");
  EXPECT_TRUE(InboundFiles("b").empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(root + "/b/circuit/set-aside"),
                          fs::directory_iterator()),
            4);
  const std::string log = ReadWholeFile(root + "/b/circuit/circuit.log").value();
  // One line of the log for each file set aside.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
  for (const char* reason : {"otherleague", "season 7", "from this board"}) {
    EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
    EXPECT_NE(toss.err.find(reason), std::string::npos) << reason << "\n" << toss.err;
  }
  // The damaged file is looked up by name, since no wording of its reason is expected here.
  EXPECT_NE(log.find(bad), std::string::npos) << log;
  EXPECT_EQ(StateOf("b").setAside, 4);
}

TEST_F(CircuitTossTest, ABsoAttachWaitsWhileTheMailerHoldsTheNode) {
  const std::string outbound = root + "/a-out";
  fs::create_directories(outbound);
  Configure("a", kA, "link = 21:1/2 bso " + outbound);
  // The name is net 1 and node 2 in four hex digits each, as a BSO outbound names 21:1/2. While
  // the .bsy file is there, another program is using that node and its .flo must not be touched.
  std::ofstream(outbound + "/00010002.bsy") << "";
  EXPECT_EQ(Pack("a").code, 0);
  EXPECT_FALSE(fs::exists(outbound + "/00010002.flo"));
  // The bundle is made all the same, and its attach is remembered in the state for a later pack.
  EXPECT_EQ(StateOf("a").attaches.size(), 1U);

  fs::remove(outbound + "/00010002.bsy");
  EXPECT_EQ(Pack("a").code, 0);
  const std::string flo = ReadWholeFile(outbound + "/00010002.flo").value();
  // Two attaches, the one that waited and the one of this second pack. In a .flo the "^" tells the
  // mailer to delete the file once it is sent.
  EXPECT_EQ(std::count(flo.begin(), flo.end(), '^'), 2) << flo;
  for (size_t at = flo.find('^'); at != std::string::npos; at = flo.find('^', at + 1)) {
    const std::string path = flo.substr(at + 1, flo.find('\n', at) - at - 1);
    EXPECT_TRUE(fs::exists(path)) << path;
    // Position 0 means the path begins with A's own out folder for this link. It is an absolute
    // path, so the mailer can find it from any folder.
    EXPECT_EQ(path.find(root + "/a/circuit/out/21-1-2-0/"), 0U) << path;
  }
  EXPECT_TRUE(StateOf("a").attaches.empty());
  // The pack must not leave a busy flag of its own behind, or the mailer would keep away from the
  // node.
  EXPECT_FALSE(fs::exists(outbound + "/00010002.bsy"));
}

TEST_F(CircuitTossTest, TheCoordinatorsSeasonFileStartsTheNextSeasonEverywhere) {
  CardsOfBAtA();
  EXPECT_EQ(Command("b", CircuitSeasonCommand).code, 1);  // not the coordinator
  const Said season = Command("a", CircuitSeasonCommand);
  EXPECT_EQ(season.code, 0) << season.err;
  EXPECT_EQ(StateOf("a").season, 2);
  EXPECT_TRUE(fs::exists(root + "/a/circuit/archive/season-1.txt"));
  int64_t cards = -1;
  At("a", [&] { cards = CircuitCardCount(); });
  // The cards belong to the old season; A has none until the boards pack again.
  EXPECT_EQ(cards, 0);

  // The season command has already put its file in B's inbound, so no Pack comes before this toss.
  EXPECT_EQ(Toss("b").code, 0);
  EXPECT_EQ(StateOf("b").season, 2);
  // Each board archives the standings it knew: its own wrestlers and the cards it held.
  const std::string archive = ReadWholeFile(root + "/b/circuit/archive/season-1.txt").value();
  // Name and home address on one row, with the padding between them, so the wrestler is matched
  // with her own board.
  EXPECT_NE(archive.find("Bea Bop                                  21:1/2"), std::string::npos)
      << archive;
  const std::string atA = ReadWholeFile(root + "/a/circuit/archive/season-1.txt").value();
  EXPECT_NE(atA.find("Ann Arbor                                21:1/1"), std::string::npos) << atA;
  EXPECT_NE(atA.find("Bea Bop                                  21:1/2"), std::string::npos) << atA;
  // A bundle of the season before, arriving late, is set aside.
  Configure("a", kA, "link = 21:1/2 filebox " + Inbound("b"));
  // A is put back to season 1 by hand, which makes its next bundle look like one that was long
  // under way.
  At("a", [&] {
    CircuitState s = ReadCircuitState();
    s.season = 1;
    WriteCircuitState(s);
  });
  Pack("a");
  EXPECT_NE(Toss("b").out.find("1 set aside"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(CircuitTossTest, AHubPassesEachBundleOnToItsOtherLinksOnce) {
  constexpr const char* kHub = "21:1/10";
  fs::create_directories(root + "/h/in");
  At("h", [] { SeedPlayerFile(); });
  Configure("h", kHub,
            "relay = on\nlink = 21:1/1 filebox " + Inbound("a") + "\nlink = 21:1/2 filebox " +
                Inbound("b"));
  // A and B now have a link to the hub only, so everything between them must pass through h.
  Configure("a", kA, "link = 21:1/10 filebox " + Inbound("h"));
  Configure("b", kB, "link = 21:1/10 filebox " + Inbound("h"));

  Pack("b");
  EXPECT_EQ(Toss("h").code, 0);
  EXPECT_TRUE(InboundFiles("b").empty());  // not back where it came from
  // B's cards came on to A, which FightBea needs to find Bea there.
  ASSERT_EQ(InboundFiles("a").size(), 1U);
  Toss("a");
  FightBea(false);
  Pack("a");
  const std::string bundle = InboundFiles("h").at(0);
  // Copied before the toss empties the hub's inbound; it serves for the comparison below and as
  // the second arrival.
  fs::copy_file(Inbound("h") + "/" + bundle, root + "/again.tgc");
  Toss("h");
  ASSERT_EQ(InboundFiles("b").size(), 1U);
  EXPECT_EQ(InboundFiles("b").at(0), bundle);  // passed on unchanged, under its own name
  EXPECT_EQ(ReadWholeFile(Inbound("b") + "/" + bundle), ReadWholeFile(root + "/again.tgc"));
  // The hub has to remember which bundles it passed on, since this copy comes under another file
  // name and in a later toss.
  fs::copy_file(root + "/again.tgc", Inbound("h") + "/" + bundle + ".1");
  Toss("h");  // the second copy is not passed on again
  EXPECT_EQ(InboundFiles("b").size(), 1U);

  EXPECT_NE(Toss("b").out.find("1 events applied"), std::string::npos);
  EXPECT_EQ(BeaCounters(), "0/1/-1");
  Pack("b");
  Toss("h");
  Toss("a");
  EXPECT_TRUE(StateOf("a").kept.empty());  // B's ack came through the hub
}

}  // namespace

namespace {

// A toss killed at any moment (SIGKILL, nothing of it runs on) and run again: every bout of
// the inbound counted once, logged once, and the inbound emptied.
TEST_F(CircuitTossTest, ATossKilledAnywhereAndRunAgainAppliesEachBoutOnce) {
  CardsOfBAtA();
  constexpr int kBouts = 31;
  // Bea wins the odd rounds: 15 of the 31 are wins and 16 losses, which gives "15/16/-1".
  for (int i = 0; i < kBouts; ++i) FightBea(i % 2 == 1);
  ASSERT_EQ(Pack("a").code, 0);
  // Copied after A's pack, so every restore brings back B with the bundle still waiting in its
  // inbound.
  fs::copy(root + "/b", root + "/b-before", fs::copy_options::recursive);

  const auto restore = [&] {
    // The folder is removed first, as a copy on top would leave behind files that only the killed
    // toss had made.
    fs::remove_all(root + "/b");
    fs::copy(root + "/b-before", root + "/b", fs::copy_options::recursive);
  };
  const auto boutsAtB = [&] {
    int n = 0;
    At("b", [&] {
      ForEachBoutNewestFirst(1000, [&](const BoutRecord&) {
        ++n;
        return true;
      });
    });
    return n;
  };
  // How long a whole toss takes here, so the kills fall all along it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Toss("b").code, 0);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  ASSERT_EQ(BeaCounters(), "15/16/-1");
  // A fixed seed repeats the same random draws, but the delays still follow the time measured on
  // this machine.
  std::mt19937 random(22);
  int killedHalfway = 0;
  for (int round = 0; round < 40; ++round) {
    restore();
    // Runs a quarter past the measured time, so some kills come after the toss has ended: with
    // 8000 microseconds the delay is from 0 to 10000.
    const long delay = std::uniform_int_distribution<long>(0, micros + micros / 4)(random);
    const int status = KilledAfter(root + "/b", CircuitTossCommand, delay);
    // Counters that are neither untouched nor complete show that the kill fell while the records
    // were being written.
    if (WIFSIGNALED(status) && BeaCounters() != "0/0/0" && BeaCounters() != "15/16/-1") {
      ++killedHalfway;
    }
    const Said again = Toss("b");
    ASSERT_EQ(again.code, 0) << "round " << round << ": " << again.err;
    ASSERT_EQ(BeaCounters(), "15/16/-1") << "round " << round << ", killed after " << delay;
    ASSERT_EQ(boutsAtB(), kBouts) << "round " << round;
    ASSERT_TRUE(InboundFiles("b").empty());
    // The second toss has to finish with the journal as well; one left behind would be taken up
    // again by a later toss.
    ASSERT_FALSE(fs::exists(root + "/b/circuit/apply.journal"));
  }
  // Not asserted: how many kills fell between the records and the state depends on the machine.
  RecordProperty("killedHalfway", killedHalfway);
}

}  // namespace

namespace {

// A pack killed at any moment and run again: every queued bout numbered once and sent, so the
// home applies each once whatever bundles the killed pack left behind.
TEST_F(CircuitTossTest, APackKilledAnywhereAndRunAgainNumbersEachBoutOnce) {
  CardsOfBAtA();
  constexpr int kBouts = 20;
  for (int i = 0; i < kBouts; ++i) FightBea(i % 2 == 1);
  // Each round changes both boards, A by packing and B by tossing, so both are copied and restored
  // together.
  for (const char* board : {"a", "b"}) {
    fs::copy(root + "/" + board, root + "/" + board + "-before", fs::copy_options::recursive);
  }
  const auto restore = [&] {
    for (const char* board : {"a", "b"}) {
      fs::remove_all(root + "/" + board);
      fs::copy(root + "/" + board + "-before", root + "/" + board, fs::copy_options::recursive);
    }
  };
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Pack("a").code, 0);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  std::mt19937 random(23);
  for (int round = 0; round < 30; ++round) {
    restore();
    const long delay = std::uniform_int_distribution<long>(0, micros + micros / 4)(random);
    // The wait status is not needed: if the pack ended before the kill, the round is simply two
    // whole packs in a row.
    KilledAfter(root + "/a", CircuitPackCommand, delay);
    const Said again = Pack("a");
    ASSERT_EQ(again.code, 0) << "round " << round << ": " << again.err;
    ASSERT_EQ(Toss("b").code, 0);
    // Twenty bouts with Bea winning the odd ones: 10 wins, 10 losses, score 0. A bout sent under
    // two numbers would be applied twice and raise these.
    ASSERT_EQ(BeaCounters(), "10/10/0") << "round " << round << ", killed after " << delay;
    const CircuitState a = StateOf("a");
    ASSERT_NE(FindDestination(a, kB), nullptr);
    // Exactly one number for each queued bout; numbering any of them again after the kill would
    // take issued past 20.
    ASSERT_EQ(FindDestination(a, kB)->issued, kBouts) << "round " << round;
  }
}

}  // namespace

namespace {

TEST_F(CircuitTossTest, TheCommandsSayWhatStopsThemAndExitWithOne) {
  const Said none = [&] {
    fs::remove(root + "/a/circuit.cfg");
    return Pack("a");
  }();
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "tanglemat: no circuit here: there is no circuit.cfg in the game folder\n");

  fs::create_directories(root + "/b/circuit");
  std::ofstream(root + "/b/circuit/state.txt") << "not a state\n";
  for (int (*command)(std::ostream&, std::ostream&) :
       {CircuitPackCommand, CircuitTossCommand, CircuitStatusCommand}) {
    const Said said = Command("b", command);
    EXPECT_EQ(said.code, 1);
    EXPECT_EQ(said.err, "tanglemat: circuit/state.txt: line 1: not a circuit state file\n");
  }
  // value_or turns an absent LINTEL.ERR into a failed check instead of an exception.
  EXPECT_NE(ReadWholeFile(root + "/b/LINTEL.ERR").value_or("").find("162"), std::string::npos);
}

}  // namespace
