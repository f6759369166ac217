#pragma once
// Local keyboard key codes: a character 1..255 as itself, an extended PC key as its scan code
// times 256. The sysop keys and the input loop compare against these.
#include <deque>

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 0x3B00;
inline constexpr int kKeyF2 = 0x3C00;
inline constexpr int kKeyF3 = 0x3D00;
inline constexpr int kKeyF4 = 0x3E00;
inline constexpr int kKeyF5 = 0x3F00;
inline constexpr int kKeyF6 = 0x4000;
inline constexpr int kKeyF7 = 0x4100;
inline constexpr int kKeyF8 = 0x4200;
inline constexpr int kKeyF9 = 0x4300;
inline constexpr int kKeyF10 = 0x4400;
inline constexpr int kKeyHome = 0x4700;
inline constexpr int kKeyUp = 0x4800;
inline constexpr int kKeyPageUp = 0x4900;
inline constexpr int kKeyLeft = 0x4B00;
inline constexpr int kKeyRight = 0x4D00;
inline constexpr int kKeyEnd = 0x4F00;
inline constexpr int kKeyDown = 0x5000;
inline constexpr int kKeyPageDown = 0x5100;
inline constexpr int kKeyInsert = 0x5200;
inline constexpr int kKeyDelete = 0x5300;
inline constexpr int kKeyAltX = 0x2D00;
inline constexpr int kKeyAltN = 0x3100;

// The terminal library's key numbers (its KEY_* values, checked against its header where it
// is included), so the decoder can be tested without it.
namespace terminal_key {
inline constexpr int kNone = -1;  // nothing waiting
inline constexpr int kDown = 0402;
inline constexpr int kUp = 0403;
inline constexpr int kLeft = 0404;
inline constexpr int kRight = 0405;
inline constexpr int kHome = 0406;
inline constexpr int kBackspace = 0407;
inline constexpr int kF0 = 0410;  // function key n is kF0 + n
inline constexpr int kDelete = 0512;
inline constexpr int kInsert = 0513;
inline constexpr int kPageDown = 0522;
inline constexpr int kPageUp = 0523;
inline constexpr int kEnter = 0527;
inline constexpr int kEnd = 0550;
}  // namespace terminal_key

// PC key code of one terminal key number; 0 for keys the PC keyboard has no code for. An
// 8-bit lower-case letter with the meta bit set counts as Alt with that letter.
int PcKeyCode(int terminalKey);
// Scan code * 256 of Alt with a letter (either case), 0 for anything else.
int AltLetterCode(int letter);

// Alt-letter reaches a terminal as ESC followed by the letter, so an ESC is held until the next
// number: a letter makes it Alt-letter, kNone (nothing more waiting) makes it a lone Escape.
// A control sequence the terminal library did not know (ESC [ ... final) is dropped whole
// rather than typed; one cut short by kNone ends there.
class KeyDecoder {
 public:
  void Feed(int terminalKey);
  int Next();  // the next complete PC key code, 0 when none
  bool EscapePending() const { return escapePending_; }

 private:
  void Emit(int code);
  bool escapePending_ = false;
  bool inSequence_ = false;
  std::deque<int> ready_;
};
