/*
 * Checks the words a crowd shouts by reading them back from the bytes sent to the caller.
 * WordsSent turns those bytes into position, colour and word, and the tests compare these with the
 * area the words may use. One test looks at the totals of a whole reaction, one feeds chosen
 * random numbers to follow single draws, and the last expects silence for other alignments.
 */
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "door/display.h"
#include "game/match_engine.h"
#include "game/random_source.h"
#include "tests/game/match_fixture.h"

namespace {

struct Placed {
  int row, col, colour;
  std::string word;
};

// Reads the words back out of the caller's bytes: ESC [ row ; col f, the colour, the word.
std::vector<Placed> WordsSent(const std::string& sent, const std::vector<std::string>& words) {
  std::vector<Placed> out;
  for (size_t at = sent.find("\x1b["); at != std::string::npos; at = sent.find("\x1b[", at + 1)) {
    int row = 0, col = 0, used = 0;
    // sscanf does not count %n in its result, so 2 means both numbers were read. used is set only
    // if the final "f" matched too, which tells a cursor move from other sequences.
    if (std::sscanf(sent.c_str() + at, "\x1b[%d;%df%n", &row, &col, &used) != 2 || used == 0) {
      continue;
    }
    const std::string rest = sent.substr(at + static_cast<size_t>(used));
    for (int colour = 0; colour < 16; ++colour) {
      const std::string lead = AnsiColour(static_cast<int16_t>(colour), 0).Full();
      if (rest.rfind(lead, 0) != 0) continue;
      for (const std::string& w : words) {
        if (rest.compare(lead.size(), w.size(), w) == 0) out.push_back({row, col, colour, w});
      }
    }
  }
  return out;
}

class CrowdTest : public MatchTest {};

TEST_F(CrowdTest, EachWordTwentyFiveTimesInsideTheCrowdArea) {
  InstallRandomSource(nullptr);
  const std::vector<std::string> jeers = {"BOO!", "You Bum!", "Up Yours!", "Cheater!", "HISS!"};
  const std::vector<std::string> cheers = {"YAY!", "What Muscles!", "Whistle..", "Our Hero!",
                                           "Go Get 'Em!"};
  for (int16_t alignment : {1, 2}) {
    SCOPED_TRACE(alignment);
    ClearScreen(0);
    for (int16_t r = 1; r <= 4; ++r) Show("intro", {.fg = 8, .row = r, .col = 1, .codes = true});
    // Takes the intro's bytes out of the way, so that the next Sent holds the crowd's words only.
    Sent();
    clock.Advance(1234);
    CrowdReaction(alignment);
    std::vector<std::string> all = jeers;
    all.insert(all.end(), cheers.begin(), cheers.end());
    const std::vector<Placed> placed = WordsSent(Sent(), all);
    // Five words of one list, 25 times each. A word of the other list would push the total past
    // 125 or leave one of the expected counts short.
    ASSERT_EQ(placed.size(), 125u);
    std::map<std::string, int> counts;
    for (const Placed& p : placed) {
      ++counts[p.word];
      EXPECT_GE(p.row, 5);
      EXPECT_LE(p.row, 22);
      EXPECT_GE(p.col, 1);
      EXPECT_LE(p.col, 69);
      EXPECT_GE(p.colour, 1);
      EXPECT_LE(p.colour, 14);
    }
    for (const std::string& w : alignment == 1 ? jeers : cheers) EXPECT_EQ(counts[w], 25) << w;
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(Row(r), "intro") << "row " << r;
  }
}

TEST_F(CrowdTest, TheUnwantedDrawsAreReplaced) {
  // Each word takes three draws, for colour, row and column in that order. The third word gets 0.4
  // * 15 = 6 for its colour and 0.5 * 70 = 35 for its column.
  random.values = {0.0, 0.0, 0.0, 0.999, 0.999, 0.999, 0.4, 0.2, 0.5};
  random.fallback = 0.5;
  CrowdReaction(1);
  EXPECT_EQ(random.seeds, 1);
  // 125 words with three draws each: an unwanted value is replaced by a fixed one and not drawn
  // again.
  EXPECT_EQ(random.draws, 375);
  const std::vector<Placed> placed = WordsSent(Sent(), {"BOO!", "You Bum!", "Up Yours!"});
  ASSERT_GE(placed.size(), 3u);
  EXPECT_EQ(placed[0].colour, 11);  // 0 -> 11
  EXPECT_EQ(placed[0].row, 10);     // below 5 -> 10
  EXPECT_EQ(placed[0].col, 1);      // 0 -> 1
  EXPECT_EQ(placed[1].colour, 14);
  EXPECT_EQ(placed[1].row, 22);
  EXPECT_EQ(placed[1].col, 69);
  EXPECT_EQ(placed[2].colour, 6);
  EXPECT_EQ(placed[2].row, 10);  // 0.2 * 23 = 4
  EXPECT_EQ(placed[2].col, 35);
}

TEST_F(CrowdTest, NoCrowdForAnotherAlignment) {
  for (int16_t alignment : {0, 3, -1}) CrowdReaction(alignment);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(random.draws, 0);
}

}  // namespace
