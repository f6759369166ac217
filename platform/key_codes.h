#pragma once
// Local keyboard key codes: a character 1..255 as itself, an extended PC key as its scan code
// times 256. The sysop keys and the input loop compare against these.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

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

// The bytes after the ESC of a terminal's key sequence: CSI (ESC [ parameters intermediates
// final, ECMA-48) or SS3 (ESC O final), and the Linux console's ESC [ [ letter. Only what
// names a key is kept, so a sequence of any length takes no memory.
class EscapeSequence {
 public:
  enum class Step { More, Complete, NotPart };
  // The byte after ESC: "[" or "O" begins a sequence (More); anything else is NotPart.
  Step Begin(int byte);
  // The next byte of a begun sequence; NotPart leaves the sequence unfinished and the byte
  // for the caller of Feed to take as it is.
  Step Feed(int byte);
  // After Complete: the PC key code, 0 for a sequence that names no PC key. Modifier
  // parameters (ESC [ 1 ; 5 A, ESC [ 15 ; 2 ~) are ignored.
  int KeyCode() const;
  // ESC O with nothing after it yet, which is also how Alt-O reaches a terminal.
  bool OnlyAltO() const { return introducer_ == 'O' && !anyByte_; }

 private:
  char introducer_ = 0;  // '[' or 'O'
  char final_ = 0;
  bool anyByte_ = false;     // a byte after the introducer
  bool linuxForm_ = false;   // ESC [ [
  bool firstDone_ = false;   // the first parameter has ended (";")
  bool namesNoKey_ = false;  // a private marker, an intermediate or a long number
  int firstParameter_ = -1;  // -1 when empty
};

// Alt-letter reaches a terminal as ESC followed by the letter, so an ESC is held until the next
// number: a letter makes it Alt-letter, kNone (nothing more waiting) makes it a lone Escape.
// Key sequences the terminal library handed over undecoded (its idea of the terminal is the
// door's TERM, not the sysop's) are decoded here; one for no PC key is dropped whole rather
// than typed, and one cut short by kNone ends there. The sysop's terminal speaks UTF-8 (the
// console is drawn in it): a whole UTF-8 sequence is its character's CP437 code, or kNotInCp437;
// bytes that do not make one, such as an 8-bit meta letter, are read one by one as PcKeyCode
// reads them.
class KeyDecoder {
 public:
  void Feed(int terminalKey);
  int Next();  // the next complete PC key code, 0 when none
  // A UTF-8 sequence has begun: the rest of it is worth a short wait before kNone ends it.
  bool Utf8Pending() const { return utf8Length_ != 0; }

 private:
  void Emit(int code);
  // A key number past the UTF-8 step.
  void FeedKey(int terminalKey);
  // Ends the held UTF-8 bytes: a whole sequence as its character, anything else byte by byte.
  void EndUtf8();
  bool escapePending_ = false;
  bool inSequence_ = false;
  EscapeSequence sequence_;
  std::string utf8Held_;
  size_t utf8Length_ = 0;  // the held sequence's length by its lead byte; 0 when none is held
  std::deque<int> ready_;
};

// The keys in what the caller's terminal sends: a cursor or function key arrives as a key
// sequence, which would otherwise be typed into his answer as text. A sequence's bytes come
// together; a byte later than kSequenceGapMillis after the one before ends whatever was held,
// so an Escape typed on its own stays a key and a "[" typed after it stays text. Decided by the
// times of the bytes alone: the parser never waits.
class CallerKeyParser {
 public:
  static constexpr int64_t kSequenceGapMillis = 250;
  // What one byte completes: an Escape it shows was typed on its own, then its own key.
  struct Keys {
    int escape = 0;  // 27 or 0
    int key = 0;     // 0 when the byte completes none
  };
  // One byte received at millis: bytes give themselves, a key sequence its PC key code (or
  // nothing when it names no PC key).
  Keys Feed(uint8_t byte, int64_t millis);
  bool Holding() const { return step_ != Step::Text; }

 private:
  enum class Step : uint8_t { Text, Escape, Sequence };
  Step step_ = Step::Text;
  EscapeSequence sequence_;
  int64_t lastMillis_ = 0;
};
