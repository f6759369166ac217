#pragma once
// The caller's character set, kept by the line. The door's bytes are CP437: a UTF-8 terminal is
// sent their upper half as UTF-8. What a caller types is decoded from UTF-8 whatever his
// terminal, since some boards translate the door's output themselves but pass the keys on as
// the terminal sent them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"

// The door's text as the caller's terminal is sent it; a CP437 caller gets it unchanged.
std::string TextForCaller(std::string_view cp437, Charset charset);

// Keys out of the caller's bytes. A complete UTF-8 sequence becomes the CP437 byte of its
// character, or kNotInCp437 when the code page has none. The bytes of one sequence may arrive
// apart (a modem, a congested relay), but not by more than kGapMillis: a byte later than that
// after the one before ends what was held, as does any byte that does not continue it. Anything
// that is not part of a complete sequence is what a CP437 terminal sends for a CP437 caller (a lone
// 80h..FFh is that byte), and broken for a UTF-8 caller, whose terminal never sends it: dropped.
// A sequence cut short at the end of what arrived is held until the next byte decides it.
class Utf8Keys {
 public:
  static constexpr int64_t kGapMillis = 2000;
  // Appends to keys what the bytes, received at millis, complete.
  void Feed(std::string_view bytes, int64_t millis, Charset charset, std::string& keys);
  // Forgets a sequence begun: the input was purged.
  void Reset() { held_ = 0; }
  bool Holding() const { return held_ != 0; }

 private:
  void Begin(uint8_t lead);
  bool Continues(uint8_t byte) const;
  // A byte while a sequence is held: false when it does not continue it.
  bool TakeContinuation(uint8_t byte, std::string& keys);
  // A byte with nothing held: a lead byte begins a sequence.
  void TakeFirst(uint8_t byte, Charset charset, std::string& keys);
  void EndHeld(Charset charset, std::string& keys);

  uint8_t bytes_[4] = {};
  uint8_t held_ = 0;
  uint8_t length_ = 0;
  char32_t code_ = 0;
  int64_t lastMillis_ = 0;
};
