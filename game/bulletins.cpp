#include "game/bulletins.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "door/colour_codes.h"
#include "door/game_settings.h"
#include "door/report_error.h"
#include "door/session.h"
#include "game/bout_log.h"
#include "game/circuit_standings.h"
#include "game/player_file.h"
#include "game/scoreboards.h"
#include "game/wrestler_record.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// A board's pager shows 23 lines and asks on the 24th; each page starts with the heading.
constexpr size_t kLinesPerPage = 23;
constexpr size_t kNameWidth = 50;
constexpr size_t kWinsOffset = 80;  // 4 characters, then the losses' 4
constexpr int32_t kRecordsPerRead = 1000;
constexpr size_t kWriteBlock = 65536;
constexpr size_t kBoutsShown = 21;  // one page under the heading
const std::string kDashes = " " + std::string(70, '-');
const std::string kEquals(74, '=');

enum class Format : uint8_t { Ansi, Plain, Utf8, Html };
constexpr Format kFormats[] = {Format::Ansi, Format::Plain, Format::Utf8, Format::Html};

// One cell of a row, CP437 as stored; colour -1 is spacing, shown in the text forms only.
struct Cell {
  std::string_view text;
  int16_t colour;
  bool number = false;  // right-aligned on the web page
};

// A row's cells over a buffer of its own, so building one allocates nothing.
struct Row {
  std::array<char, 192> buffer{};
  std::array<Cell, 8> cells{};
  size_t count = 0, used = 0;
  void Add(std::string_view text, int16_t colour, bool number = false) {
    const size_t n = std::min(text.size(), buffer.size() - used);
    std::memcpy(buffer.data() + used, text.data(), n);
    cells[count++] = {std::string_view(buffer.data() + used, n), colour, number};
    used += n;
  }
};

struct Board {
  const char* file;
  const char* title;                       // the web page's heading
  std::vector<std::vector<Cell>> heading;  // the text forms' lines at the top of each page
  std::vector<Cell> columns;               // the web page's column heads
  const char* none;                        // said when there are no rows
  size_t count;
  std::function<void(size_t, Row&)> row;
};

// The colour-code language's pair characters, looked up a byte at a time: this runs over every
// name of every bulletin.
constexpr std::array<bool, 256> kColourCodes = [] {
  std::array<bool, 256> codes{};
  for (const char c : std::string_view("~`@^|{}")) codes[static_cast<uint8_t>(c)] = true;
  return codes;
}();

bool HasColourCode(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return kColourCodes[static_cast<uint8_t>(c)]; });
}

// Each CP437 code as UTF-8, made once.
struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<uint8_t, 256> length{};
  Utf8Table() {
    for (size_t code = 0; code < 256; ++code) {
      std::string utf8;
      AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(code)));
      std::copy(utf8.begin(), utf8.end(), bytes[code].begin());
      length[code] = static_cast<uint8_t>(utf8.size());
    }
  }
  void Append(std::string& out, char c) const {
    const auto code = static_cast<uint8_t>(c);
    out.append(bytes[code].data(), length[code]);
  }
};

const Utf8Table& Utf8Of() {
  static const Utf8Table table;
  return table;
}

std::string_view TrimmedRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// The output of one file, handed over in blocks.
class Out {
 public:
  explicit Out(const FileSink& sink) : sink_(sink) {
    for (int16_t c = 0; c < 16; ++c) {
      colours_[static_cast<size_t>(c)] = AnsiColourSequence(c, 0, true).Full();
    }
  }
  void Raw(std::string_view text) {
    block_ += text;
    if (block_.size() >= kWriteBlock) Flush();
  }
  void Flush() {
    if (!block_.empty()) sink_(block_);
    block_.clear();
  }
  // Text as ShowLine sends it to an ANSI caller (colour codes on), or its plain copy.
  void Coloured(std::string_view text, int16_t colour) {
    if (colour < 0) return Raw(text);
    if (!HasColourCode(text)) {
      Raw(colours_[static_cast<size_t>(colour)]);
      return Raw(text);
    }
    Raw(ColourText(text, colour, 0, false, true, true).coloured);
  }
  void Plain(std::string_view text, int16_t colour, bool utf8) {
    std::string stripped;
    if (colour >= 0 && HasColourCode(text)) {
      stripped = ColourText(text, colour, 0, false, true, true).plain;
      text = stripped;
    }
    if (!utf8) return Raw(text);
    const Utf8Table& utf8Of = Utf8Of();
    for (const char c : text) utf8Of.Append(block_, c);
  }
  // CP437 as UTF-8 with the characters HTML gives a meaning escaped.
  void Html(std::string_view text, int16_t colour) {
    std::string stripped;
    if (colour >= 0 && HasColourCode(text)) {
      stripped = ColourText(text, colour, 0, false, true, true).plain;
      text = stripped;
    }
    const Utf8Table& utf8Of = Utf8Of();
    for (const char c : TrimmedRight(text)) {
      switch (c) {
        case '&':
          block_ += "&amp;";
          break;
        case '<':
          block_ += "&lt;";
          break;
        case '>':
          block_ += "&gt;";
          break;
        case '"':
          block_ += "&quot;";
          break;
        default:
          utf8Of.Append(block_, c);
      }
    }
  }

 private:
  const FileSink& sink_;
  std::string block_;
  std::array<std::string, 16> colours_;
};

void TextLine(Out& out, Format format, const Cell* cells, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    if (format == Format::Ansi) {
      out.Coloured(cells[k].text, cells[k].colour);
    } else {
      out.Plain(cells[k].text, cells[k].colour, format == Format::Utf8);
    }
  }
  out.Raw(format == Format::Utf8 ? "\n" : "\r\n");
}

void WriteText(Out& out, Format format, const Board& board) {
  if (format == Format::Ansi) {
    // The caller's board starts on a cleared screen.
    out.Raw(AnsiColourSequence(15, 0, true).Full() + kEsc + "[2J" + kEsc + "[1;1H");
  }
  size_t line = 0;
  auto headingIfDue = [&] {
    if (line % kLinesPerPage != 0) return;
    for (const std::vector<Cell>& heading : board.heading) {
      TextLine(out, format, heading.data(), heading.size());
      ++line;
    }
  };
  Row row;
  for (size_t i = 0; i < board.count; ++i) {
    headingIfDue();
    row.count = row.used = 0;
    board.row(i, row);
    TextLine(out, format, row.cells.data(), row.count);
    ++line;
  }
  if (board.count == 0) {
    headingIfDue();
    const Cell none{board.none, 3};
    TextLine(out, format, &none, 1);
  }
  if (format == Format::Ansi) out.Raw(std::string(1, kEsc) + "[0m");
}

// One static page: no script, nothing fetched from elsewhere, sized for a phone.
void WriteHtml(Out& out, const Board& board, const std::string& bbsName) {
  out.Raw(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  if (!bbsName.empty()) {
    out.Html(bbsName, -1);
    out.Raw(": ");
  }
  out.Raw(std::string("Quillmoor's Tanglemat, ") + board.title +
          "</title>\n<style>\n"
          "body{background:#000;color:#aaa;font-family:monospace;margin:1em;}\n"
          "h1{color:#ff5;font-size:1.4em;}\n"
          "table{border-collapse:collapse;max-width:48em;width:100%;}\n"
          "th{color:#ff5;text-align:left;border-bottom:2px solid #555;}\n"
          "th,td{padding:.25em .5em;overflow-wrap:anywhere;}\n"
          "td{color:#5ff;}\n.n{text-align:right;color:#fff;}\n"
          "</style>\n</head>\n<body>\n<h1>");
  out.Raw(board.title);
  out.Raw("</h1>\n");
  if (board.count == 0) {
    out.Raw("<p>");
    out.Raw(board.none);
    out.Raw("</p>\n</body>\n</html>\n");
    return;
  }
  out.Raw("<table>\n<thead><tr>");
  for (const Cell& column : board.columns) {
    out.Raw(column.number ? "<th class=\"n\">" : "<th>");
    out.Raw(column.text);
    out.Raw("</th>");
  }
  out.Raw("</tr></thead>\n<tbody>\n");
  Row row;
  for (size_t i = 0; i < board.count; ++i) {
    row.count = row.used = 0;
    board.row(i, row);
    out.Raw("<tr>");
    for (size_t k = 0; k < row.count; ++k) {
      const Cell& cell = row.cells[k];
      if (cell.colour < 0) continue;
      out.Raw(cell.number ? "<td class=\"n\">" : "<td>");
      out.Html(cell.text, cell.colour);
      out.Raw("</td>");
    }
    out.Raw("</tr>\n");
  }
  out.Raw("</tbody>\n</table>\n</body>\n</html>\n");
}

// player.dat as the two boards need it: each record's name and its wins and losses, and the
// first board's order.
struct Standings {
  std::string names;    // 50 characters a record
  std::string tallies;  // wins then losses, 4 characters each, a record
  struct Entry {
    int32_t value;
    int32_t record;  // from 0
  };
  std::vector<Entry> order;
  std::string rankedNames;  // the names in the first board's order, read in turn by each form
};

Standings ReadStandings() {
  Standings s;
  const int32_t count = RecordCount();
  s.names.reserve(static_cast<size_t>(count) * kNameWidth);
  s.tallies.reserve(static_cast<size_t>(count) * 8);
  s.order.reserve(static_cast<size_t>(count));
  ForEachRecordImage(count, kRecordsPerRead, [&s](const uint8_t* record) {
    const auto* text = reinterpret_cast<const char*>(record);
    s.names.append(text + kWrestlerNameOffset, kNameWidth);
    s.tallies.append(text + kWinsOffset, 8);
    const int32_t value = Int16Value(TrimRight(std::string_view(text + kScoreOffset, 4)));
    s.order.push_back({value, static_cast<int32_t>(s.order.size())});
  });
  SortScores(s.order, 1, static_cast<int32_t>(s.order.size()));
  s.rankedNames.reserve(s.names.size());
  for (const Standings::Entry& e : s.order) {
    s.rankedNames.append(s.names, static_cast<size_t>(e.record) * kNameWidth, kNameWidth);
  }
  return s;
}

std::string_view NameAt(const Standings& s, int32_t record) {
  return std::string_view(s.names).substr(static_cast<size_t>(record) * kNameWidth, kNameWidth);
}

Board ScoresBoard(const Standings& s) {
  return {"scores",
          "Scores",
          {{{"  Wrestler                                       SCORE", 14}}, {{kDashes, 8}}},
          {{"Wrestler", 0}, {"Score", 0, true}},
          "No wrestlers yet.",
          s.order.size(),
          [&s](size_t i, Row& row) {
            row.Add(std::string_view(s.rankedNames).substr(i * kNameWidth, kNameWidth), 3);
            row.Add(NumberText(s.order[i].value), 11, true);
          }};
}

Board WinLossBoard(const Standings& s) {
  return {
      "winloss",
      "Wins and losses",
      {{{"  NAME                                           WINS LOSS", 11}}, {{kEquals, 8}}, {}},
      {{"Wrestler", 0}, {"Wins", 0, true}, {"Losses", 0, true}},
      "No wrestlers yet.",
      s.order.size(),
      [&s](size_t i, Row& row) {
        const std::string_view tallies = std::string_view(s.tallies).substr(i * 8, 8);
        row.Add(NameAt(s, static_cast<int32_t>(i)), 14);
        row.Add(tallies.substr(0, 4), 14, true);
        row.Add(tallies.substr(4, 4), 14, true);
      }};
}

Board BoutsBoard(const std::vector<BoutSummary>& bouts) {
  return {"bouts",
          "Last bouts",
          {{{"  When            Node  Bout", 14}}, {{kDashes, 8}}},
          {{"When", 0}, {"Node", 0, true}, {"Bout", 0}},
          "No bouts yet.",
          std::min(bouts.size(), kBoutsShown),
          [&bouts](size_t i, Row& row) {
            const BoutSummary& b = bouts[i];
            row.Add("  ", -1);
            row.Add(b.when, 11);
            const std::string node = NumberText(b.node);
            row.Add(std::string(std::max<size_t>(6, node.size() + 2) - node.size(), ' '), -1);
            row.Add(node, 8, true);
            row.Add("  ", -1);
            const std::string first = TrimRight(b.first), second = TrimRight(b.second);
            std::string bout;
            if (b.winner.empty()) {
              bout = first + " and " + second + ": no winner";
            } else {
              const bool firstWon = TrimRight(b.winner) == first;
              bout = (firstWon ? first : second) + " beat " + (firstWon ? second : first);
            }
            // The line stays within 79 columns.
            row.Add(std::string_view(bout).substr(0, 79 - std::min<size_t>(79, row.used)), 3);
          }};
}

// A number right-aligned in a field of width, as the text forms show it.
std::string RightAligned(int64_t value, size_t width) {
  const std::string text = PlainNumber(value);
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

constexpr size_t kCircuitNameWidth = 40, kHomeWidth = 17;

// Nothing in it but the standings: every board of a converged circuit writes the same bytes.
Board CircuitBoard(const std::vector<CircuitStanding>& standings) {
  static const std::string heading = "  " + FixedField("Wrestler", kCircuitNameWidth) + " " +
                                     FixedField("Home", kHomeWidth) + " Wins Loss Score";
  static const std::string rule = " " + std::string(heading.size() - 1, '-');
  return {
      kCircuitBulletin,
      "Circuit standings",
      {{{heading, 14}}, {{rule, 8}}},
      {{"Wrestler", 0}, {"Home", 0}, {"Wins", 0, true}, {"Losses", 0, true}, {"Score", 0, true}},
      "No circuit wrestlers yet.",
      standings.size(),
      [&standings](size_t i, Row& row) {
        const CircuitStanding& c = standings[i];
        row.Add("  ", -1);
        row.Add(FixedField(c.wrestler, kCircuitNameWidth), 3);
        row.Add(" ", -1);
        row.Add(FixedField(c.home, kHomeWidth), 10);
        row.Add(RightAligned(c.wins, 5), 14, true);
        row.Add(RightAligned(c.losses, 5), 14, true);
        row.Add(RightAligned(c.score, 6), 11, true);
      }};
}

void WriteBoard(const std::string& folder, const Board& board, const std::string& bbsName) {
  for (const Format format : kFormats) {
    const size_t f = static_cast<size_t>(format);
    const std::string path = folder + "/" + board.file + kBulletinExtensions[f];
    // Read at any time by the board, rebuilt after every match: the rename keeps it whole, and
    // it is never rewritten in place.
    ReplaceFileStreamed(
        path,
        [&](const FileSink& sink) {
          Out out(sink);
          if (format == Format::Html) {
            WriteHtml(out, board, bbsName);
          } else {
            WriteText(out, format, board);
          }
          out.Flush();
        },
        Durability::RenameOnly, WhenFolderClosed::Fail);
  }
}

// A match recorded in this session since the bulletins were last written.
bool bulletinsDue = false;

}  // namespace

std::vector<BoutSummary> LatestBouts() {
  std::vector<BoutSummary> bouts;
  ForEachBoutNewestFirst(INT32_MAX, [&bouts](const BoutRecord& b) {
    const LocalTime t = BreakDown(b.localMillis);
    char when[24];
    std::snprintf(when, sizeof when, "%02d-%02d-%02d %02d:%02d", t.month, t.day, t.year % 100,
                  t.hour, t.minute);
    BoutSummary summary{
        when, b.node, TrimRight(b.caller.WrestlerName), TrimRight(b.opponent.WrestlerName), {}};
    if (b.winner == BoutWinner::Caller) summary.winner = summary.first;
    if (b.winner == BoutWinner::Opponent) summary.winner = summary.second;
    bouts.push_back(std::move(summary));
    return bouts.size() < kBoutsShown;
  });
  return bouts;
}

void WriteBulletins(const std::string& folder, const BulletinInput& input) {
  std::error_code ignored;  // a folder that cannot be made fails at its first file
  std::filesystem::create_directories(folder, ignored);
  const Standings standings = ReadStandings();
  WriteBoard(folder, ScoresBoard(standings), input.bbsName);
  WriteBoard(folder, WinLossBoard(standings), input.bbsName);
  WriteBoard(folder, BoutsBoard(input.bouts), input.bbsName);
  if (const std::string home = CircuitHomeHere(); !home.empty()) {
    WriteBoard(folder, CircuitBoard(ReadCircuitStandings(home)), input.bbsName);
  }
}

void WriteCircuitBulletins(const std::string& folder, const std::string& bbsName,
                           const std::vector<CircuitStanding>& standings) {
  std::error_code ignored;  // a folder that cannot be made fails at its first file
  std::filesystem::create_directories(folder, ignored);
  WriteBoard(folder, CircuitBoard(standings), bbsName);
}

void WriteCircuitStandingsText(const std::string& path,
                               const std::vector<CircuitStanding>& standings) {
  const Board board = CircuitBoard(standings);
  ReplaceFileStreamed(
      path,
      [&](const FileSink& sink) {
        Out out(sink);
        WriteText(out, Format::Utf8, board);
        out.Flush();
      },
      Durability::Synced, WhenFolderClosed::Fail);
}

void RefreshCircuitBulletins() {
  std::string folder;
  try {
    const std::string home = CircuitHomeHere();
    if (home.empty()) return;
    GameSettings settings;
    if (const std::optional<std::string> text =
            ReadFileStart(ResolvePath(kGameSettingsName), 1 << 20)) {
      GameSettingsRead read = ParseGameSettings(*text);
      // A settings file that cannot be read is the door's to report; the last bulletins stay.
      if (!read.error.empty()) return;
      settings = std::move(read.settings);
    }
    if (!settings.bulletins.on) return;
    folder = settings.bulletins.folder;
    WriteCircuitBulletins(folder, settings.bbsName.value_or(""), ReadCircuitStandings(home));
  } catch (const FileFault& fault) {
    LogWarning("the circuit bulletins in " + folder + " were not written: " + fault.what());
  } catch (...) {
    LogWarning("the circuit bulletins in " + folder + " were not written");
  }
}

void ResetBulletins() {
  bulletinsDue = false;
}

void MarkBulletinsDue() {
  bulletinsDue = true;
}

void WriteDueBulletins() {
  const BulletinSettings& settings = doorSession.startUp.settings.bulletins;
  if (!bulletinsDue || !settings.on) return;
  bulletinsDue = false;
  try {
    WriteBulletins(settings.folder, {doorSession.board.bbsName, LatestBouts()});
  } catch (const FileFault& fault) {
    // The match is recorded already; the board shows the last bulletins until the next one.
    LogWarning(std::string("the score bulletins in ") + settings.folder +
               " were not written: " + fault.what());
  } catch (...) {
    // Past the session's end (a lock wait that gave up, a hang-up noticed late): the exit
    // code is decided, and nothing may end the door another way now.
    LogWarning(std::string("the score bulletins in ") + settings.folder + " were not written");
  }
}
