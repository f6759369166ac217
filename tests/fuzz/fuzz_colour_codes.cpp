// libFuzzer target for the colour-code language: the first four bytes choose the colours, the
// blink, colour and codes switches; the rest is the text. Both copies are checked against what
// the language allows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/colour_codes.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto fg = static_cast<int16_t>(static_cast<int8_t>(data[0]) % 20);
  const auto bg = static_cast<int16_t>(static_cast<int8_t>(data[1]) % 10);
  const bool blink = (data[2] & 1) != 0, colourOn = (data[2] & 2) != 0, codes = (data[2] & 4) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 3), size - 3);

  const ColourCopies copies = ColourText(text, fg, bg, blink, colourOn, codes);
  const ColourCopies lead = ColourText("", fg, bg, blink, colourOn, codes);
  // The call's colour comes first; nothing is added to the plain copy.
  if (copies.coloured.compare(0, lead.coloured.size(), lead.coloured) != 0) __builtin_trap();
  if (copies.plain.size() > text.size()) __builtin_trap();
  // Without the language, or without a code character, the text goes out as it is.
  const bool anyCode = text.find_first_of("~`@^|{}") != std::string_view::npos;
  if (!codes || !anyCode) {
    if (copies.plain != text) __builtin_trap();
    if (copies.coloured != lead.coloured + std::string(text)) __builtin_trap();
  }
  // Without colour every sequence is white on black, blinking or not, or the reset.
  if (!colourOn && text.find(kEsc) == std::string_view::npos) {
    for (size_t at = copies.coloured.find(kEsc); at != std::string::npos;
         at = copies.coloured.find(kEsc, at + 1)) {
      const std::string_view rest = std::string_view(copies.coloured).substr(at + 1);
      if (rest.substr(0, 3) != "[0m" && rest.substr(0, 9) != "[1;37;40m" &&
          rest.substr(0, 9) != "[5;37;40m") {
        __builtin_trap();
      }
    }
  }
  return 0;
}
