// The doors' queue of bouts for other boards' wrestlers: whole files only, in the order queued.
#include "game/circuit_queue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/door_fixture.h"
#include "tests/support/wrestlers.h"

namespace {

class CircuitQueueTest : public DoorTest {};

// The opponent's home stays 21:1/101 even for the bout queued to 2:5/7, so the destination read
// back there can only come from the address given to QueueCircuitBout, not from the record.
BoutRecord Bout(int64_t millis, const std::string& opponent) {
  BoutRecord b;
  b.localMillis = millis;
  b.callerOwner = "ANN";
  b.opponentOwner = opponent;
  b.opponentHome = "21:1/101";
  b.caller = MakeWrestler("ANN");
  b.opponent = MakeWrestler(opponent);
  return b;
}

TEST_F(CircuitQueueTest, WholeFilesInTheOrderQueued) {
  EXPECT_TRUE(QueuedBoutNames().empty());
  QueueCircuitBout("21:1/101", Bout(2'000, "BOB"));
  // The point of zero is dropped on the way in: this one reads back as plain 21:1/101. With equal
  // times, the order of queuing has to decide between BOB and CAT.
  QueueCircuitBout("21:1/101.0", Bout(2'000, "CAT"));  // the same millisecond
  // Compared as bare digits, 10000 would sort before 2000, so this bout coming last shows that the
  // order follows the number.
  QueueCircuitBout("2:5/7", Bout(10'000, "DOG"));
  // What a writer killed before its rename leaves, and files that are not the queue's.
  std::ofstream("circuit/queue/.00000000000000000001-h-1-000001.bout") << "half";
  std::ofstream("circuit/queue/notes.txt") << "x";

  const std::vector<std::string> names = QueuedBoutNames();
  ASSERT_EQ(names.size(), 3U);
  std::vector<std::string> order;
  for (const std::string& name : names) {
    const std::optional<CircuitEvent> event = ReadQueuedBout(name);
    ASSERT_TRUE(event) << name;
    // A queued bout has no number yet; IssueEvent gives numbers from 1 up.
    EXPECT_EQ(event->sequence, 0);
    order.push_back(event->destination + " " + event->bout.opponentOwner);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"21:1/101 BOB", "21:1/101 CAT", "2:5/7 DOG"}));

  RemoveQueuedBout(names[0]);
  RemoveQueuedBout(names[0]);  // gone already: nothing to do
  EXPECT_EQ(QueuedBoutNames(), (std::vector<std::string>{names[1], names[2]}));
  EXPECT_FALSE(ReadQueuedBout(names[0]));
}

TEST_F(CircuitQueueTest, AFileNotWholeIsNoBoutAndNoHomeIsAFault) {
  QueueCircuitBout("21:1/101", Bout(1, "BOB"));
  const std::string name = QueuedBoutNames().at(0);
  const std::string path = "circuit/queue/" + name;
  const std::string text = ReadWholeFile(path).value();
  ReplaceFileContents(path, text.substr(0, text.size() / 2));
  EXPECT_FALSE(ReadQueuedBout(name));
  EXPECT_FALSE(ReadQueuedBout("../../player.dat"));
  try {
    QueueCircuitBout("here", Bout(1, "BOB"));
    ADD_FAILURE() << "queued for no address";
  } catch (const FileFault& fault) {
    EXPECT_EQ(fault.location, kLocationCircuit);
  }
  // The one name left is the halved file. Listing does not look inside files, so whoever walks the
  // names must expect ReadQueuedBout to return nothing for some, and the refused address added no
  // file.
  EXPECT_EQ(QueuedBoutNames().size(), 1U);
}

}  // namespace
