#include "game/player_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/descriptors.h"
#include "platform/files.h"
#include "platform/number_text.h"
#include "tests/support/door_fixture.h"
#include "tests/support/record_image.h"
#include "tests/support/wrestlers.h"

namespace {

std::string FileBytes() {
  return ReadWholeFile(kPlayerFileName).value_or("<missing>");
}

void WriteBytes(const std::string& bytes) {
  ReplaceFileContents(kPlayerFileName, bytes);
}

// Runs body in a child process; the child's exit code is what body returns (99 if it throws
// something else, 98 if nothing is thrown when a fault was expected by body).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// The error number of the FileFault f throws, or 0 when it throws none.
int FaultNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const FileFault& fault) {
    return fault.location == kLocationPlayerFile ? fault.errorNumber : 1;
  }
  return 0;
}

class PlayerFileTest : public DoorTest {};

const std::string kSeededFile =
    RecordImage("DUMMY1", "The Bullet", "0   0   0   ", 2, 3, "You Red Neck Hicks Shut Up!!",
                "I'm gonna kick your butt boy!", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 75, 25) +
    RecordImage("DUMMY2", "Universal Heart Throb", "0   0   0   ", 1, 1,
                "Get Out Of My Face You Idiots!", "You're Going Down !",
                {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 25, 75);

TEST_F(PlayerFileTest, SeedingWritesExactlyTheTwoComputerWrestlersOnce) {
  EXPECT_EQ(RecordCount(), 0);
  SeedPlayerFile();
  ASSERT_EQ(FileBytes().size(), 360u);
  EXPECT_EQ(FileBytes(), kSeededFile);
  EXPECT_EQ(TrimRight(ReadRecord(2).CrowdTaunt), "Get Out Of My Face You Idiots!");

  // A second node that also found the file missing does not seed it again.
  SeedPlayerFile();
  EXPECT_EQ(FileBytes(), kSeededFile);
}

TEST_F(PlayerFileTest, FindsTheFirstOwnerByExactTrimmedName) {
  EXPECT_EQ(FindCallerRecord("DUMMY1"), std::nullopt) << "no file yet";
  SeedPlayerFile();
  EXPECT_EQ(FindCallerRecord("DUMMY1"), 1);
  EXPECT_EQ(FindCallerRecord("DUMMY2"), 2);
  EXPECT_EQ(FindCallerRecord("dummy1"), std::nullopt);
  EXPECT_EQ(FindCallerRecord(" DUMMY1"), std::nullopt);
  EXPECT_EQ(AppendRecord(MakeWrestler("DUMMY1")), 3);
  EXPECT_EQ(FindCallerRecord("DUMMY1"), 1) << "a later duplicate is never found";

  // A name longer than the 30-character field finds the record stored with its first 30.
  const std::string longName = "Bartholomew Featherstonehaugh-Cholmondeley";
  EXPECT_EQ(AppendRecord(MakeWrestler(longName)), 4);
  EXPECT_EQ(FindCallerRecord(longName), 4);
  EXPECT_EQ(ReadRecord(4).OwnerName, longName.substr(0, 30));
}

TEST_F(PlayerFileTest, FindsRecordsBeyondTheFirstBlockOfTheScan) {
  std::string bytes;
  for (int i = 1; i <= 2500; ++i) {
    const RecordBytes record = EncodeRecord(MakeWrestler("Caller " + std::to_string(i)));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  WriteBytes(bytes);
  EXPECT_EQ(FindCallerRecord("Caller 1"), 1);
  EXPECT_EQ(FindCallerRecord("Caller 1000"), 1000);
  EXPECT_EQ(FindCallerRecord("Caller 1001"), 1001);
  EXPECT_EQ(FindCallerRecord("Caller 2500"), 2500);
  EXPECT_EQ(FindCallerRecord("Caller 2501"), std::nullopt);
}

// Also the measure of a large board's start-up: the time is printed, not asserted.
TEST_F(PlayerFileTest, FindsTheLastOfAHundredThousandRecords) {
  constexpr int kRecords = 100000;
  std::string bytes;
  bytes.reserve(kRecords * kWrestlerRecordSize);
  WrestlerRecord r = MakeWrestler("");
  for (int i = 1; i <= kRecords; ++i) {
    r.OwnerName = "Caller " + std::to_string(i);
    const RecordBytes record = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  WriteBytes(bytes);
  const auto start = std::chrono::steady_clock::now();
  const std::optional<int32_t> last = FindCallerRecord("Caller 100000");
  const std::optional<int32_t> none = FindCallerRecord("Nobody");
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  EXPECT_EQ(last, kRecords);
  EXPECT_EQ(none, std::nullopt);
  std::cout << "FindCallerRecord over " << kRecords << " records: " << micros / 2
            << " us a search\n";
  RecordProperty("find_caller_micros", std::to_string(micros / 2));
}

TEST_F(PlayerFileTest, CountRoundsTheLengthToTheNearestRecord) {
  const struct {
    size_t length;
    int32_t count;
  } cases[] = {{0, 0}, {89, 0}, {91, 1}, {179, 1}, {270, 2}, {360, 2}, {450, 2}, {451, 3}};
  for (const auto& c : cases) {
    WriteBytes(std::string(c.length, 'x'));
    EXPECT_EQ(RecordCount(), c.count) << c.length << " bytes";
  }
}

// Lists and boards read the file a block at a time, never whole.
TEST_F(PlayerFileTest, ReadingInBlocksGivesWhatEachReadGives) {
  const auto all = [] {
    std::vector<WrestlerRecord> records;
    ForEachRecord(RecordCount(), 2, [&records](int32_t n, const WrestlerRecord& r) {
      EXPECT_EQ(n, static_cast<int32_t>(records.size()) + 1);
      records.push_back(r);
    });
    return records;
  };
  EXPECT_TRUE(all().empty());  // no file yet
  SeedPlayerFile();
  AppendRecord(MakeWrestler("Third"));
  WriteBytes(FileBytes().substr(0, 460));  // the last record cut short, still counted
  const std::vector<WrestlerRecord> records = all();
  ASSERT_EQ(records.size(), 3u);
  for (int32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(EncodeRecord(records[static_cast<size_t>(n - 1)]), EncodeRecord(ReadRecord(n))) << n;
  }
  // A block reaching past the end (the file shrank since it was counted) reads zero bytes there.
  const std::vector<WrestlerRecord> block = ReadRecords(3, 2);
  ASSERT_EQ(block.size(), 2u);
  EXPECT_EQ(EncodeRecord(block[0]), EncodeRecord(ReadRecord(3)));
  EXPECT_EQ(EncodeRecord(block[1]), RecordBytes{});
}

TEST_F(PlayerFileTest, AppendWritesTheNextRecordAtItsOffsetAndLeavesTheRest) {
  SeedPlayerFile();
  EXPECT_EQ(AppendRecord(MakeWrestler("First")), 3);
  const std::string before = FileBytes();
  ASSERT_EQ(before.size(), 540u);
  EXPECT_EQ(AppendRecord(MakeWrestler("Second")), 4);
  const std::string after = FileBytes();
  ASSERT_EQ(after.size(), 720u);
  EXPECT_EQ(after.substr(0, 540), before);
  EXPECT_EQ(after.substr(540, 30), Field("Second", 30));

  WrestlerRecord changed = ReadRecord(3);
  changed.WrestlerName = "Renamed";
  WriteRecord(3, changed);
  EXPECT_EQ(FileBytes().substr(360 + 30, 50), Field("Renamed", 50));
  EXPECT_EQ(FileBytes().substr(540), after.substr(540));

  EXPECT_EQ(FaultNumber([] { ReadRecord(0); }), 63);
  EXPECT_EQ(FaultNumber([] { ReadRecord(5); }), 63);
  EXPECT_EQ(FaultNumber([] { WriteRecord(6, MakeWrestler("Gap")); }), 63);
  EXPECT_EQ(FileBytes().size(), 720u);
}

TEST_F(PlayerFileTest, MatchResultsRewriteOnlyTheCounters) {
  SeedPlayerFile();
  ASSERT_EQ(AppendRecord(MakeWrestler("Newcomer")), 3);
  const std::string before = FileBytes();

  RecordMatchResult(3, 1, 40, -2);  // the newcomer wins
  const std::string after = FileBytes();
  EXPECT_EQ(after.substr(360 + 80, 12), " 1  0    1  ");
  EXPECT_EQ(after.substr(80, 12), "0    1  -1  ");
  // Every byte outside the two sets of counters is as it was.
  std::string masked = after, maskedBefore = before;
  for (size_t at : {80u, 440u}) {
    masked.replace(at, 12, 12, '#');
    maskedBefore.replace(at, 12, 12, '#');
  }
  EXPECT_EQ(masked, maskedBefore);

  RecordMatchResult(3, 2, 7, 7);  // a draw rewrites the score by the counter-text rule
  EXPECT_EQ(FileBytes().substr(360 + 80, 12), " 1  0    1  ");
  EXPECT_EQ(FileBytes().substr(180 + 80, 12), "0   0    0  ");

  RecordMatchResult(3, 2, 0, 5);
  RecordMatchResult(3, 2, 0, 5);
  RecordMatchResult(3, 2, 0, 5);
  EXPECT_EQ(FileBytes().substr(360 + 80, 12), " 1   3  -2  ");
  EXPECT_EQ(FileBytes().substr(180 + 80, 12), " 3  0    3  ");
}

TEST_F(PlayerFileTest, CountersAtTheEdgeOfFourCharactersStayReadable) {
  const struct {
    const char* wins;
    const char* losses;
    const char* expected;  // after a win
  } cases[] = {
      {" 998", "0   ", " 9990    999"}, {" 999", "0   ", "10000   1000"},
      {"9999", "0   ", "99990   9999"}, {"0   ", "9999", " 1  9999-999"},
      {"abc ", "-5  ", " 1  -5   6  "},
  };
  for (const auto& c : cases) {
    WrestlerRecord r = MakeWrestler("Edge");
    r.Wins = c.wins;
    r.Losses = c.losses;
    WriteBytes("");
    AppendRecord(r);
    AppendRecord(MakeWrestler("Other"));
    RecordMatchResult(1, 2, 80, 0);
    EXPECT_EQ(FileBytes().substr(80, 12), c.expected) << c.wins << "/" << c.losses;
    EXPECT_EQ(FileBytes().size(), 360u);
  }
}

TEST_F(PlayerFileTest, NodesAppendingAndRecordingAtOnceLoseNothing) {
  SeedPlayerFile();
  constexpr int kNodes = 6;
  constexpr int kMatches = 24;  // even: half against each computer wrestler
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The nodes contend for the lock in real time: the fake clock would not wait at all.
      SystemClock realClock;
      Services().clock = &realClock;
      int code = 0;
      try {
        const std::string owner = "Node " + std::to_string(node);
        const int32_t mine = AppendRecord(MakeWrestler(owner));
        for (int m = 0; m < kMatches; ++m) {
          RecordMatchResult(mine, 1 + m % 2, 80, 0);  // beats a computer wrestler
          if (FindCallerRecord(owner) != mine) code = 2;
        }
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  ASSERT_EQ(RecordCount(), 2 + kNodes);
  EXPECT_EQ(FileBytes().size(), 180u * (2 + kNodes));
  std::vector<bool> seen(kNodes, false);
  for (int32_t n = 3; n <= 2 + kNodes; ++n) {
    const WrestlerRecord r = ReadRecord(n);
    const std::string owner = TrimRight(r.OwnerName);
    ASSERT_EQ(owner.rfind("Node ", 0), 0u) << owner;
    const int node = std::stoi(owner.substr(5));
    EXPECT_FALSE(seen[node]) << owner << " appended twice";
    seen[node] = true;
    EXPECT_EQ(r.Wins, CounterText(kMatches)) << owner;
    EXPECT_EQ(r.Score, CounterText(kMatches)) << owner;
  }
  const int perDummy = kNodes * kMatches / 2;
  for (int32_t n = 1; n <= 2; ++n) {
    EXPECT_EQ(ReadRecord(n).Losses, CounterText(perDummy));
    EXPECT_EQ(ReadRecord(n).Score, CounterText(-perDummy));
  }
}

TEST_F(PlayerFileTest, OneWrestlerPerOwnerWhenNodesOfOneUserCreateAtOnce) {
  SeedPlayerFile();
  constexpr int kNodes = 8;
  // Every node has looked for the owner and found nothing before any of them appends.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  OwnedFd readyRead(ready[0]), readyWrite(ready[1]);
  ASSERT_EQ(pipe(go), 0);
  OwnedFd goRead(go[0]), goWrite(go[1]);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      SystemClock realClock;
      Services().clock = &realClock;
      goWrite.Reset();
      int code = 90;
      try {
        if (FindCallerRecord("Sam Twin") == std::nullopt) {
          char byte = 1, done = 0;
          if (write(ready[1], &byte, 1) == 1 && read(go[0], &done, 1) == 0) {
            code = AppendOwnRecord(MakeWrestler("Sam Twin"));
          }
        }
      } catch (...) {
        code = 91;
      }
      _exit(code);
    }
    children.push_back(pid);
  }
  readyWrite.Reset();
  char byte = 0;
  for (int node = 0; node < kNodes; ++node) ASSERT_EQ(read(ready[0], &byte, 1), 1);
  goWrite.Reset();
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
        << "every node plays record 3, got " << WEXITSTATUS(status);
  }
  readyRead.Reset();
  goRead.Reset();
  EXPECT_EQ(RecordCount(), 3);
  EXPECT_EQ(FileBytes().size(), 540u);
  EXPECT_EQ(AppendOwnRecord(MakeWrestler("Other Owner")), 4) << "a new owner still appends";
}

// Another node holding player.dat's lock, as one stopped while it held it: this process's own
// fcntl locks conflict with an open file description's.
class PlayerFileLockTest : public PlayerFileTest {
 protected:
  PlayerFileLockTest() {
    SeedPlayerFile();
    before_ = FileBytes();
    holder_.Reset(open(ResolvePath(kPlayerFileName).c_str(), O_RDWR | O_CLOEXEC));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(fcntl(holder_.Get(), F_OFD_SETLK, &lock), 0);
  }
  ~PlayerFileLockTest() override {
    holder_.Reset();
    EXPECT_EQ(FileBytes(), before_);
  }
  OwnedFd holder_;
  std::string before_;
};

TEST_F(PlayerFileLockTest, EveryOperationGivesUpAfterThirtySecondsWithDeviceTimeout) {
  const struct {
    const char* name;
    std::function<void()> operation;
  } cases[] = {
      {"find", [] { FindCallerRecord("DUMMY2"); }},
      {"read", [] { ReadRecord(1); }},
      {"count", [] { RecordCount(); }},
      {"block", [] { ReadRecords(1, 2); }},
      {"append", [] { AppendOwnRecord(MakeWrestler("Late")); }},
      {"result", [] { RecordMatchResult(1, 2, 80, 0); }},
  };
  for (const auto& c : cases) {
    const int64_t start = clock.LocalMillis();
    clock.waits = 0;
    try {
      c.operation();
      ADD_FAILURE() << c.name << ": the lock was had";
    } catch (const FileFault& fault) {
      EXPECT_EQ(fault.errorNumber, 24) << c.name;
      EXPECT_EQ(fault.location, kLocationPlayerFile) << c.name;
      EXPECT_EQ(std::string(fault.what()), "lock player.dat: the lock was not had in 30 s");
    }
    EXPECT_EQ(clock.LocalMillis() - start, 30000) << c.name;
    EXPECT_LT(clock.waits, 400) << c.name << ": backing off, not spinning";
  }
}

TEST_F(PlayerFileLockTest, AHangUpDuringTheWaitEndsTheDoorTheCarrierLostWay) {
  const struct {
    const char* how;
    int64_t after;  // when the caller goes, from the start of the wait; -1 before it
  } cases[] = {{"the line drops carrier", 2000}, {"a hang-up signal came first", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    line.line = MemoryLine();  // a caller with carrier again
    RemoteCaller(false, false);
    doorSession.dropFile.kind =
        DropFileKind::Door32Sys;  // nothing written back, so the ending itself takes no time
    ArmCarrierSignal(true);
    const int64_t start = clock.LocalMillis();
    if (c.after >= 0) {
      line.HangUpAt(start + c.after);
    } else {
      SignalCarrierDrop();
    }
    EXPECT_EQ(ExpectExit([] { FindCallerRecord("DUMMY2"); }), 0);
    EXPECT_EQ(clock.LocalMillis() - start, std::max<int64_t>(c.after, 0));
    EXPECT_NE(Screen().find("Carrier lost ..."), std::string::npos) << Screen();
    EXPECT_FALSE(CarrierSignalArmed());
  }
}

TEST_F(PlayerFileTest, AFullDiskFaultsAndLeavesTheRecordsIntact) {
  SeedPlayerFile();
  const std::string before = FileBytes();
  const int code = InChild([] {
    InstallDoorSignals();  // the door's own: SIGXFSZ ignored, so the write fails instead
    // The file may not grow past 400 bytes: the append fails part-way through its record.
    struct rlimit limit {
      400, 400
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    return FaultNumber([] { AppendRecord(MakeWrestler("Too Late")); });
  });
  EXPECT_EQ(code, 61);
  EXPECT_EQ(FileBytes(), before);
}

// Seeding that fails part-way leaves an empty file, which the next door seeds: a file left with
// the first record only would never be seeded again.
TEST_F(PlayerFileTest, ASeedingCutShortLeavesNothingAndIsDoneAgain) {
  const int code = InChild([] {
    InstallDoorSignals();
    struct rlimit limit {
      200, 200
    };
    setrlimit(RLIMIT_FSIZE, &limit);
    return FaultNumber([] { SeedPlayerFile(); });
  });
  EXPECT_EQ(code, 61);
  EXPECT_EQ(FileBytes(), "");
  SeedPlayerFile();
  EXPECT_EQ(RecordCount(), 2);
}

TEST_F(PlayerFileTest, AReadOnlyFileFaultsOnWritesAndStillReads) {
  SeedPlayerFile();
  const std::string before = FileBytes();
  ASSERT_EQ(chmod(tempDir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(ResolvePath(kPlayerFileName).c_str(), 0444), 0);
  const std::string folder = tempDir;
  const int code = InChild([&folder] {
    // Root writes through permissions; a plain user cannot.
    if (geteuid() == 0 && setuid(65534) != 0) return 97;
    if (access(folder.c_str(), X_OK) != 0) return 98;
    if (FindCallerRecord("DUMMY2") != 2) return 96;
    const int appendFault = FaultNumber([] { AppendRecord(MakeWrestler("Blocked")); });
    const int resultFault = FaultNumber([] { RecordMatchResult(1, 2, 80, 0); });
    return appendFault == resultFault ? appendFault : 95;
  });
  if (code == 97) GTEST_SKIP() << "run as root, and root may not become uid 65534 here";
  if (code == 98) GTEST_SKIP() << "uid 65534 cannot reach the temporary folder " << folder;
  EXPECT_EQ(code, 70);
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace

namespace {

std::string Records(int from, int to, int skip = 0) {
  std::string bytes;
  for (int i = from; i <= to; ++i) {
    if (i == skip) continue;
    const RecordBytes record = EncodeRecord(MakeWrestler("Caller " + std::to_string(i)));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

// Runs change in a child that the kernel kills (SIGXFSZ, as abrupt as SIGKILL: no handler, no
// clean-up) at its first write at or past limit bytes of any file. The child's wait status.
int KilledAtByte(rlim_t limit, const std::function<void()>& change) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    try {
      change();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

size_t TemporariesLeft() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().find(".tmp") != std::string::npos) ++n;
  }
  return n;
}

}  // namespace

namespace {

// A node's matches, in a child: mine beats theirs matches times, both numbers as the match
// began; a byte on started after the first, and a wait for go (closed) after half of them.
int NodePlaying(ResultSide mine, const ResultSide& theirs, int matches, int started, int go) {
  SystemClock realClock;  // the nodes contend for the lock in real time
  Services().clock = &realClock;
  int code = 0;
  try {
    for (int m = 0; m < matches; ++m) {
      const ResultRecords at = RecordMatchResult(mine, theirs);
      if (at.caller == 0 || at.opponent == 0) code = 2;
      mine.record = at.caller;  // as the session keeps its own number
      if (m == 0 && write(started, "x", 1) != 1) code = 4;
      char byte = 0;
      if (m == matches / 2 && read(go, &byte, 1) != 0) code = 5;
    }
  } catch (...) {
    code = 1;
  }
  return code;
}

}  // namespace

TEST_F(PlayerFileTest, TheSysopsChangesKilledAtAnyPointLeaveTheOldFileOrTheNewOne) {
  const std::string old = Records(1, 5000);
  const std::string removed = Records(1, 5000, 10);
  const std::string seeded = kSeededFile;
  const struct {
    const char* change;
    std::function<void()> run;
    const std::string& after;
    int points;
  } cases[] = {
      {"delete", [] { RemoveOwnerRecord([](std::string_view o) { return o == "Caller 10"; }); },
       removed, 50},
      {"reset", [] { ReseedPlayerFile(); }, seeded, 30},
  };
  for (const auto& c : cases) {
    int killed = 0;
    for (int point = 0; point < c.points; ++point) {
      WriteBytes(old);
      // Kill points spread over the whole of the new file's writing.
      const auto limit = static_cast<rlim_t>(c.after.size() * static_cast<size_t>(point) /
                                             static_cast<size_t>(c.points));
      const int status = KilledAtByte(limit, c.run);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ++killed;
      const std::string now = FileBytes();
      // Compared whole: a duplicate, a torn record or a lost one would all differ from both.
      EXPECT_TRUE(now == old || now == c.after)
          << c.change << " killed at byte " << limit << ": " << now.size() << " bytes";
      EXPECT_EQ(TemporariesLeft(), 0u) << c.change << " at " << limit;
    }
    EXPECT_EQ(killed, c.points) << c.change << ": every point is a kill";
    // And the change made afterwards completes.
    EXPECT_EQ(KilledAtByte(RLIM_INFINITY, c.run), 0) << c.change;
    EXPECT_EQ(FileBytes(), c.after) << c.change;
  }
}

TEST_F(PlayerFileTest, AResultLandsOnTheWrestlerWhoFoughtWhateverMovedMeanwhile) {
  // Record 3 is removed while 16 nodes play; every later record moves down one under them.
  std::vector<WrestlerRecord> start = {MakeWrestler("DUMMY1"), MakeWrestler("DUMMY2"),
                                       MakeWrestler("Leaving")};
  constexpr int kNodes = 16;
  constexpr int kMatches = 20;
  for (int node = 0; node < kNodes; ++node) start.push_back(MakeWrestler(std::to_string(node)));
  std::string bytes;
  for (const WrestlerRecord& r : start) {
    const RecordBytes record = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  WriteBytes(bytes);
  const auto sideOf = [&start](int32_t n, int16_t strength) {
    const WrestlerRecord& r = start[static_cast<size_t>(n - 1)];
    return ResultSide{n, r.OwnerName, r.WrestlerName, strength};
  };

  int started[2], go[2];
  ASSERT_EQ(pipe(started), 0);
  OwnedFd startedRead(started[0]), startedWrite(started[1]);
  ASSERT_EQ(pipe(go), 0);
  OwnedFd goRead(go[0]), goWrite(go[1]);
  std::vector<pid_t> children;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    if (pid == 0) {
      startedRead.Reset();
      goWrite.Reset();
      _exit(NodePlaying(sideOf(4 + node, 80), sideOf(4 + (node + 1) % kNodes, 0), kMatches,
                        started[1], go[0]));
    }
    children.push_back(pid);
  }
  startedWrite.Reset();
  goRead.Reset();
  for (int node = 0; node < kNodes; ++node) {
    char byte = 0;
    ASSERT_EQ(read(started[0], &byte, 1), 1);
  }
  // The sysop's --force: the removal beside the live matches.
  EXPECT_EQ(RemoveOwnerRecord([](std::string_view o) { return o == "Leaving"; }), 3);
  goWrite.Reset();
  startedRead.Reset();
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  ASSERT_EQ(RecordCount(), 2 + kNodes);
  for (int32_t n = 3; n <= 2 + kNodes; ++n) {
    const WrestlerRecord r = ReadRecord(n);
    EXPECT_EQ(TrimRight(r.OwnerName), std::to_string(n - 3));
    EXPECT_EQ(r.Wins, CounterText(kMatches)) << r.OwnerName;
    EXPECT_EQ(r.Losses, CounterText(kMatches)) << r.OwnerName;
  }
  EXPECT_EQ(ReadRecord(1).Wins, "0   ");
  EXPECT_EQ(ReadRecord(2).Losses, "0   ");
}

TEST_F(PlayerFileTest, AResultForAWrestlerNoLongerStoredIsDropped) {
  WriteBytes(Records(1, 4));
  const ResultSide gone{3, "Caller 3", "Wrestler of Caller 3", 80};
  const ResultSide other{4, "Caller 4", "Wrestler of Caller 4", 0};
  ASSERT_TRUE(RemoveOwnerRecord([](std::string_view o) { return o == "Caller 3"; }));
  ResultRecords at = RecordMatchResult(gone, other);
  EXPECT_EQ(at.caller, 0);
  EXPECT_EQ(at.opponent, 3);
  EXPECT_EQ(ReadRecord(3).Losses, " 1  ");
  // The owner back with a new wrestler: not the one who fought.
  AppendRecord(MakeWrestler("Caller 3", "Somebody New"));
  at = RecordMatchResult(gone, other);
  EXPECT_EQ(at.caller, 0);
  EXPECT_EQ(ReadRecord(4).Wins, "0   ");
}
