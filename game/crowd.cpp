/*
 * Scatters shouts over the screen in random colours and places, boos for alignment 1 and cheers
 * for 2, going through the five words 25 times.
 */
#include "door/display.h"
#include "game/match_engine.h"
#include "game/random_source.h"

namespace {

const char* const kCrowdWords[3][5] = {
    {},
    {"BOO!", "You Bum!", "Up Yours!", "Cheater!", "HISS!"},
    {"YAY!", "What Muscles!", "Whistle..", "Our Hero!", "Go Get 'Em!"},
};

constexpr int kPasses = 25;

// The whole part of a draw times n, with one unwanted range replaced.
int16_t Draw(int n) {
  return static_cast<int16_t>(RandomUnit() * n);
}

}  // namespace

void CrowdReaction(int16_t alignment) {
  // Keeps the index inside kCrowdWords, whose row 0 is empty; for other alignments the crowd stays
  // silent.
  if (alignment != 1 && alignment != 2) return;
  ReseedFromClock();
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const char* word : kCrowdWords[alignment]) {
      int16_t colour = Draw(15);
      if (colour == 0) colour = 11;
      int16_t row = Draw(23);
      if (row < 5) row = 10;
      int16_t col = Draw(70);
      if (col == 0) col = 1;
      Show(word, {.fg = colour, .row = row, .col = col, .codes = true});
    }
  }
}
