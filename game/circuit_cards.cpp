/*
 * Stores each home's wrestler cards in a file of their own, replaced whole, and reads all the
 * files back as one sequence in address order. Reading goes from the folder listing through an
 * opened and checked file to blocks of cards decoded one at a time. Nothing is remembered between
 * calls, so a card's number holds only while the files stay unchanged.
 */
#include "game/circuit_cards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/circuit_config.h"
#include "platform/descriptors.h"
#include "platform/error_codes.h"
#include "platform/number_text.h"

// circuit/cards/<zone>-<net>-<node>-<point>.dat, little-endian: a 128-byte head ("TGCARDS",
// the layout's version, the snapshot's version (8), the home's address (24) and board name (80),
// blank-padded), then one 188-byte record per card: its version (8) and the wrestler's record
// (180). The number of cards is the file's length, so the file is written front to back.

namespace {

constexpr size_t kHeadSize = 128, kCardSize = 8 + kWrestlerRecordSize;
constexpr size_t kVersionAt = 8, kHomeAt = 16, kHomeWidth = 24, kBoardAt = 40, kBoardWidth = 80;
// The board name ends at byte 120, which leaves the last 8 bytes of the head spare.
static_assert(kBoardAt + kBoardWidth <= kHeadSize);
// The layout's version is the eighth byte, so a file of another layout fails the same comparison
// as a foreign one.
constexpr char kMagic[8] = {'T', 'G', 'C', 'A', 'R', 'D', 'S', 1};
// Cards read at a time: about 48 KB.
constexpr size_t kBlockCards = 256;

// Written low byte first by shifting, so the bytes don't depend on the host: 258 becomes 2, 1 and
// six zeros. The unsigned cast lets negative values round-trip through Get64.
void Put64(uint8_t* at, int64_t value) {
  for (size_t i = 0; i < 8; ++i)
    at[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

int64_t Get64(const uint8_t* at) {
  uint64_t value = 0;
  for (size_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
  return static_cast<int64_t>(value);
}

std::string CardsFolder() {
  return std::string(kCircuitFolder) + "/cards";
}

std::string FileNameOf(const FtnAddress& a) {
  return PlainNumber(a.zone) + "-" + PlainNumber(a.net) + "-" + PlainNumber(a.node) + "-" +
         PlainNumber(a.point) + ".dat";
}

// The address a card file's name stands for; nullopt for any other name.
std::optional<FtnAddress> AddressOfName(const std::string& name) {
  unsigned zone = 0, net = 0, node = 0, point = 0;
  char tail[8] = {};
  // Five conversions are required, so a name without a tail fails. The width of 7 leaves room in
  // tail for the terminator.
  if (std::sscanf(name.c_str(), "%u-%u-%u-%u%7s", &zone, &net, &node, &point, tail) != 5) {
    return std::nullopt;
  }
  if (std::strcmp(tail, ".dat") != 0) return std::nullopt;
  const FtnAddress a{static_cast<int32_t>(zone), static_cast<int32_t>(net),
                     static_cast<int32_t>(node), static_cast<int32_t>(point)};
  // Rebuilding the name rejects spellings sscanf accepts, such as "01-2-3-4.dat", which would scan
  // as 1-2-3-4. Each address thus has exactly one file name.
  if (zone > 65535 || net > 65535 || node > 65535 || point > 65535 || FileNameOf(a) != name) {
    return std::nullopt;
  }
  return a;
}

std::optional<std::string> PathOf(const std::string& home) {
  const std::optional<FtnAddress> address = ParseFtnAddress(home);
  if (!address) return std::nullopt;
  return CardsFolder() + "/" + FileNameOf(*address);
}

// One home's file, open: its head read, its cards counted.
struct CardFile {
  OwnedFd fd;
  HomeCards home;
  int64_t count = 0;
};

// nullopt when there is no such file or it is not one of ours (a head that is not whole): no
// snapshot, so the next one replaces it.
std::optional<CardFile> OpenCards(const std::string& path) {
  CardFile file;
  try {
    file.fd.Reset(OpenRegular(path, O_RDONLY));
  } catch (const FileFault& fault) {
    // Rethrown with the same number and text, but under the circuit's location.
    throw FileFault(fault.errorNumber, kLocationCircuit, fault.what());
  }
  if (!file.fd.Valid()) {
    if (errno == ENOENT) return std::nullopt;
    ThrowFileFault(errno, "read " + path, kLocationCircuit);
  }
  struct stat st {};
  if (fstat(file.fd.Get(), &st) != 0) ThrowFileFault(errno, "read " + path, kLocationCircuit);
  uint8_t head[kHeadSize];
  if (st.st_size < static_cast<off_t>(kHeadSize) ||
      pread(file.fd.Get(), head, kHeadSize, 0) != static_cast<ssize_t>(kHeadSize) ||
      std::memcmp(head, kMagic, sizeof kMagic) != 0) {
    return std::nullopt;
  }
  file.home.version = Get64(&head[kVersionAt]);
  file.home.home =
      TrimRight(std::string_view(reinterpret_cast<const char*>(&head[kHomeAt]), kHomeWidth));
  file.home.board =
      TrimRight(std::string_view(reinterpret_cast<const char*>(&head[kBoardAt]), kBoardWidth));
  // The division drops a partial card at the end: 554 bytes less the head is 426, which counts as
  // 2 cards.
  file.count = (static_cast<int64_t>(st.st_size) - static_cast<int64_t>(kHeadSize)) /
               static_cast<int64_t>(kCardSize);
  return file;
}

// Up to count cards from the index first (from 0) into block; how many were read.
size_t ReadCards(const CardFile& file, int64_t first, size_t count, std::vector<uint8_t>& block) {
  block.resize(count * kCardSize);
  const off_t at = static_cast<off_t>(kHeadSize + static_cast<size_t>(first) * kCardSize);
  size_t done = 0;
  // pread may return less than asked, so it repeats until the block is full or the file ends.
  while (done < block.size()) {
    const ssize_t n = pread(file.fd.Get(), block.data() + done, block.size() - done,
                            at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowFileFault(errno, "read circuit cards", kLocationCircuit);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // Only whole cards count: 400 bytes read give 2, and the caller ignores the rest of block.
  return done / kCardSize;
}

// The home comes from the file's head, since a stored card holds only its version and record.
CircuitCard CardOf(const HomeCards& home, const uint8_t* bytes) {
  return {home.home, Get64(bytes), DecodeRecord(bytes + 8)};
}

// The card files' paths, homes in address order.
std::vector<std::string> CardPaths() {
  const OwnedDir dir = OpenDir(CardsFolder());
  if (!dir) {
    if (errno == ENOENT) return {};
    ThrowFileFault(errno, "list " + CardsFolder(), kLocationCircuit);
  }
  std::vector<std::pair<FtnAddress, std::string>> found;
  while (const dirent* entry = readdir(dir.get())) {
    // Other entries, "." and ".." among them, give no address and are skipped.
    const std::optional<FtnAddress> address = AddressOfName(entry->d_name);
    if (address) found.emplace_back(*address, entry->d_name);
  }
  // readdir promises no order; sorting is what makes the numbering in CircuitCardAt repeatable.
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  paths.reserve(found.size());
  for (const auto& [address, name] : found) paths.push_back(CardsFolder() + "/" + name);
  return paths;
}

}  // namespace

// 0 stands for an unparsable address, a missing file and an unrecognised head alike.
int64_t StoredCardsVersion(const std::string& home) {
  const std::optional<std::string> path = PathOf(home);
  if (!path) return 0;
  const std::optional<CardFile> file = OpenCards(*path);
  return file ? file->home.version : 0;
}

void ReplaceHomeCards(
    const HomeCards& home,
    const std::function<void(const std::function<void(const CircuitCard&)>& put)>& produce) {
  const std::optional<std::string> path = PathOf(home.home);
  // Checked before the folder is made, so a bad address leaves the disk untouched.
  if (!path) {
    throw FileFault(kBadFileName, kLocationCircuit, "cards of no address: " + home.home);
  }
  MakeCircuitFolder(CardsFolder());
  try {
    ReplaceFileStreamed(*path, [&](const FileSink& write) {
      uint8_t head[kHeadSize] = {};
      std::memcpy(head, kMagic, sizeof kMagic);
      Put64(&head[kVersionAt], home.version);
      // The address is written in AddressText's form, however home.home spelled it. The
      // dereference holds because PathOf has already parsed the same string.
      const std::string address = FixedField(AddressText(*ParseFtnAddress(home.home)), kHomeWidth);
      std::memcpy(&head[kHomeAt], address.data(), kHomeWidth);
      const std::string board = FixedField(home.board, kBoardWidth);
      std::memcpy(&head[kBoardAt], board.data(), kBoardWidth);
      write(std::string_view(reinterpret_cast<const char*>(head), kHeadSize));
      // Cards go out a block at a time: few writes, and memory bounded whatever their number.
      std::string block;
      block.reserve(kBlockCards * kCardSize);
      // The callback passed to produce refers to locals here, so it must not be kept after produce
      // returns.
      produce([&](const CircuitCard& card) {
        uint8_t bytes[kCardSize];
        Put64(bytes, card.version);
        const RecordBytes record = EncodeRecord(card.record);
        std::memcpy(bytes + 8, record.data(), kWrestlerRecordSize);
        block.append(reinterpret_cast<const char*>(bytes), kCardSize);
        if (block.size() >= kBlockCards * kCardSize) {
          write(block);
          block.clear();
        }
      });
      // Sends the remainder: of 300 cards, 256 went out as a full block and 44 are left.
      if (!block.empty()) write(block);
    });
  } catch (const FileFault& fault) {
    // Faults already marked as the circuit's pass unchanged, including any thrown by produce.
    if (fault.location == kLocationCircuit) throw;
    throw FileFault(fault.errorNumber, kLocationCircuit, fault.what());
  }
}

// When visit returns false the whole walk ends, not just the current home. One block buffer serves
// all the files.
void ForEachCircuitCard(const std::function<bool(const HomeCards&, const CircuitCard&)>& visit) {
  std::vector<uint8_t> block;
  for (const std::string& path : CardPaths()) {
    const std::optional<CardFile> file = OpenCards(path);
    if (!file) continue;
    for (int64_t first = 0; first < file->count;) {
      const size_t want = static_cast<size_t>(
          std::min<int64_t>(file->count - first, static_cast<int64_t>(kBlockCards)));
      const size_t got = ReadCards(*file, first, want, block);
      for (size_t i = 0; i < got; ++i) {
        if (!visit(file->home, CardOf(file->home, block.data() + i * kCardSize))) return;
      }
      if (got < want) break;  // replaced meanwhile by a shorter file: this one ends here
      first += static_cast<int64_t>(got);
    }
  }
}

// Adds up counts derived from file sizes; no card is read.
int64_t CircuitCardCount() {
  int64_t count = 0;
  for (const std::string& path : CardPaths()) {
    const std::optional<CardFile> file = OpenCards(path);
    if (file) count += file->count;
  }
  return count;
}

std::optional<std::pair<HomeCards, CircuitCard>> CircuitCardAt(int64_t n) {
  if (n < 1) return std::nullopt;
  std::vector<uint8_t> block;
  for (const std::string& path : CardPaths()) {
    const std::optional<CardFile> file = OpenCards(path);
    if (!file) continue;
    // n counts from 1 and shrinks by each file passed: with files of 3 and 5 cards, n = 5 becomes
    // 2, the second file's index 1.
    if (n <= file->count) {
      if (ReadCards(*file, n - 1, 1, block) != 1) return std::nullopt;
      return std::make_pair(file->home, CardOf(file->home, block.data()));
    }
    n -= file->count;
  }
  return std::nullopt;
}

void RemoveAllCircuitCards() {
  for (const std::string& path : CardPaths()) {
    // A file that has already gone counts as removed. Any other failure throws at once, leaving
    // the later files in place.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      ThrowFileFault(errno, "remove " + path, kLocationCircuit);
    }
  }
}
