/*
 * Enlarges text on the local console, turning each set bit of a font glyph into one character
 * cell.
 */
#include "door/big_text.h"

#include "door/font8x8.h"
#include "door/services.h"

void BigText(std::string_view text, std::string_view fillText, int16_t row, int16_t col,
             uint8_t attribute) {
  const uint8_t fill = fillText.empty() ? 219 : static_cast<uint8_t>(fillText[0]);  // CP437 block
  LocalConsole& console = Console();
  for (size_t k = 0; k < text.size(); ++k) {
    const auto& glyph = kFont8x8[static_cast<uint8_t>(text[k])];
    const int left = col + 8 * static_cast<int>(k);
    for (int r = 0; r < 8; ++r) {
      for (int bit = 0; bit < 8; ++bit) {
        // Bit 7 is the leftmost column: 0x81 sets the cells at left and left + 7.
        if ((glyph[r] & (0x80 >> bit)) != 0)
          console.SetCell(row + r, left + bit, Cell{fill, attribute});
      }
    }
  }
}
