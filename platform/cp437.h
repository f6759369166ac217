#pragma once
// Code page 437, the byte encoding of every text the door shows, as Unicode: for the sysop's
// terminal and for a caller whose terminal decodes UTF-8. One table serves both.
#include <cstdint>
#include <string>
#include <string_view>

// What the caller's terminal decodes the door's bytes as.
enum class Charset : uint8_t { Cp437, Utf8 };

// ASCII's SUB: a key the caller typed that the code page has no byte for arrives as this, and
// the input refuses it with the bell.
inline constexpr uint8_t kNotInCp437 = 0x1A;

char32_t Cp437ToUnicode(uint8_t code);
// A CP437 byte string as UTF-8, every code as the glyph the PC draws (00h..1Fh included); all
// 256 codes map inside the Basic Multilingual Plane. For drawing a screen.
std::string Cp437ToUtf8(std::string_view bytes);
// A CP437 text as a UTF-8 terminal is sent it: 80h..FFh as their characters, 00h..7Fh as they
// are, so control bytes and escape sequences pass untouched.
std::string Cp437TextToUtf8(std::string_view bytes);
// The code page's byte of a character: ASCII as itself, else 80h..FFh; -1 when it has none.
int UnicodeToCp437(char32_t c);
void AppendUtf8(std::string& out, char32_t c);

// Keys out of what a terminal sends (the caller's line, the sysop's keyboard). A complete UTF-8
// sequence becomes the CP437 byte of its character, or kNotInCp437 when the code page has none. The
// bytes of one sequence may arrive apart (a modem, a congested relay), but not by more than
// kGapMillis: a byte later than that after the one before ends what was held, as does any byte
// that does not continue it. Anything that is not part of a complete sequence is what a CP437
// terminal sends for a CP437 caller (a lone 80h..FFh is that byte), and broken for a UTF-8 caller,
// whose terminal never sends it: dropped. A sequence cut short at the end of what arrived is held
// until the next byte decides it.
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

// The terminal colour number (ANSI order: black, red, green, yellow, blue, magenta, cyan, white)
// of PC colour 0..7; the PC numbers blue as 1 and red as 4.
int AnsiColourOfPc(int pcColour);
