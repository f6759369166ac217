#include "platform/key_codes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/cp437.h"

namespace {

// PC scan codes of the letter keys, a..z (QWERTY positions).
constexpr std::array<int, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

struct NamedKey {
  int terminalKey;
  int pcCode;
};

constexpr std::array<NamedKey, 12> kNamedKeys = {{
    {terminal_key::kUp, kKeyUp},
    {terminal_key::kDown, kKeyDown},
    {terminal_key::kLeft, kKeyLeft},
    {terminal_key::kRight, kKeyRight},
    {terminal_key::kHome, kKeyHome},
    {terminal_key::kEnd, kKeyEnd},
    {terminal_key::kPageUp, kKeyPageUp},
    {terminal_key::kPageDown, kKeyPageDown},
    {terminal_key::kInsert, kKeyInsert},
    {terminal_key::kDelete, kKeyDelete},
    {terminal_key::kBackspace, kKeyBackspace},
    {terminal_key::kEnter, kKeyEnter},
}};

struct FinalKey {
  char final;
  int pcCode;
};

// ESC [ x and ESC O x; the lower-case arrows are rxvt's shifted and control arrows.
constexpr std::array<FinalKey, 14> kFinalKeys = {{
    {'A', kKeyUp},
    {'B', kKeyDown},
    {'C', kKeyRight},
    {'D', kKeyLeft},
    {'H', kKeyHome},
    {'F', kKeyEnd},
    {'P', kKeyF1},
    {'Q', kKeyF2},
    {'R', kKeyF3},
    {'S', kKeyF4},
    {'a', kKeyUp},
    {'b', kKeyDown},
    {'c', kKeyRight},
    {'d', kKeyLeft},
}};

struct NumberedKey {
  int number;
  int pcCode;
};

// ESC [ n ~ (VT220 and xterm; 7 and 8 are rxvt's Home and End; 16 was never used).
constexpr std::array<NumberedKey, 18> kNumberedKeys = {{
    {1, kKeyHome},
    {2, kKeyInsert},
    {3, kKeyDelete},
    {4, kKeyEnd},
    {5, kKeyPageUp},
    {6, kKeyPageDown},
    {7, kKeyHome},
    {8, kKeyEnd},
    {11, kKeyF1},
    {12, kKeyF2},
    {13, kKeyF3},
    {14, kKeyF4},
    {15, kKeyF5},
    {17, kKeyF6},
    {18, kKeyF7},
    {19, kKeyF8},
    {20, kKeyF9},
    {21, kKeyF10},
}};

}  // namespace

int AltLetterCode(int letter) {
  const int lower = letter | 0x20;  // ASCII only, whatever the locale
  if (letter < 'A' || letter > 'z' || lower < 'a' || lower > 'z') return 0;
  return kLetterScanCodes[static_cast<size_t>(lower - 'a')] * 256;
}

int PcKeyCode(int terminalKey) {
  if (terminalKey == 127) return kKeyBackspace;
  if (terminalKey == '\n' || terminalKey == '\r') return kKeyEnter;
  if (terminalKey >= 1 && terminalKey <= 127) return terminalKey;
  // Only lower-case letters with the meta bit: the upper-case ones (C1h..DAh) are lead bytes
  // of common UTF-8 characters, which would otherwise turn into sysop keys.
  if (terminalKey >= 0x80 + 'a' && terminalKey <= 0x80 + 'z')
    return AltLetterCode(terminalKey & 0x7F);
  if (terminalKey >= 128 && terminalKey <= 255) return terminalKey;
  // F1..F10 are scan codes 3Bh..44h in a row.
  if (terminalKey >= terminal_key::kF0 + 1 && terminalKey <= terminal_key::kF0 + 10) {
    return (0x3B + terminalKey - terminal_key::kF0 - 1) * 256;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.terminalKey == terminalKey) return key.pcCode;
  }
  return 0;
}

EscapeSequence::Step EscapeSequence::Begin(int byte) {
  *this = EscapeSequence{};
  if (byte != '[' && byte != 'O') return Step::NotPart;
  introducer_ = static_cast<char>(byte);
  return Step::More;
}

EscapeSequence::Step EscapeSequence::Feed(int byte) {
  const bool first = !anyByte_;
  anyByte_ = true;
  const bool finalByte = byte >= 0x40 && byte <= 0x7E;
  if (introducer_ == '[' && first && byte == '[') {
    linuxForm_ = true;
    return Step::More;
  }
  if (finalByte) {
    final_ = static_cast<char>(byte);
    return Step::Complete;
  }
  if (linuxForm_) return Step::NotPart;
  if (byte >= '0' && byte <= '9') {
    // Past 999 it names no key, and is not counted on (a long number would overflow).
    if (!firstDone_ && !namesNoKey_) {
      firstParameter_ = std::max(firstParameter_, 0) * 10 + (byte - '0');
      if (firstParameter_ > 999) namesNoKey_ = true;
    }
    return Step::More;
  }
  if (byte == ';' || byte == ':') {
    firstDone_ = true;
    return Step::More;
  }
  // Private markers (< = > ?) and intermediates (20h..2Fh) belong to replies and modes, not keys.
  if ((byte >= '<' && byte <= '?') || (byte >= 0x20 && byte <= 0x2F)) {
    namesNoKey_ = true;
    return Step::More;
  }
  return Step::NotPart;
}

int EscapeSequence::KeyCode() const {
  if (namesNoKey_ || final_ == 0) return 0;
  // The Linux console's F1..F5: ESC [ [ A .. E.
  if (linuxForm_) return final_ >= 'A' && final_ <= 'E' ? kKeyF1 + (final_ - 'A') * 256 : 0;
  // rxvt marks shift, control and both with $, ^ and @ in place of ~.
  if (introducer_ == '[' && (final_ == '~' || final_ == '$' || final_ == '^' || final_ == '@')) {
    for (const NumberedKey& key : kNumberedKeys) {
      if (key.number == firstParameter_) return key.pcCode;
    }
    return 0;
  }
  // A CSI letter with a first parameter other than 1 is a report (ESC [ 24 ; 80 R), not a key.
  if (introducer_ == '[' && firstParameter_ > 1) return 0;
  for (const FinalKey& key : kFinalKeys) {
    if (key.final == final_) return key.pcCode;
  }
  return 0;
}

void KeyDecoder::Emit(int code) {
  if (code != 0) ready_.push_back(code);
}

namespace {

// The length of the UTF-8 sequence a byte leads, 0 for a byte that leads none.
size_t Utf8LeadLength(int byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::EndUtf8() {
  std::string keys;
  if (utf8Held_.size() == utf8Length_) {
    // The caller's decoder, told the bytes are CP437 where they make no character: one key out
    // is the character, more are the bytes given back.
    Utf8Keys decoder;
    decoder.Feed(utf8Held_, 0, Charset::Cp437, keys);
  }
  const std::string held = std::exchange(utf8Held_, {});
  utf8Length_ = 0;
  if (keys.size() == 1) {
    // A character is no part of a key sequence, and an ESC before it stays an Escape.
    inSequence_ = false;
    if (std::exchange(escapePending_, false)) Emit(kKeyEscape);
    Emit(static_cast<uint8_t>(keys[0]));
    return;
  }
  for (const char byte : held) FeedKey(static_cast<uint8_t>(byte));
}

void KeyDecoder::Feed(int terminalKey) {
  if (utf8Length_ != 0) {
    if (terminalKey >= 0x80 && terminalKey <= 0xBF) {
      utf8Held_ += static_cast<char>(terminalKey);
      if (utf8Held_.size() == utf8Length_) EndUtf8();
      return;
    }
    EndUtf8();
  }
  if (const size_t length = Utf8LeadLength(terminalKey); length != 0) {
    utf8Held_.assign(1, static_cast<char>(terminalKey));
    utf8Length_ = length;
    return;
  }
  FeedKey(terminalKey);
}

void KeyDecoder::FeedKey(int terminalKey) {
  if (inSequence_) {
    if (terminalKey == terminal_key::kNone) {
      inSequence_ = false;
      if (sequence_.OnlyAltO()) Emit(AltLetterCode('O'));
      return;
    }
    switch (sequence_.Feed(terminalKey)) {
      case EscapeSequence::Step::More:
        return;
      case EscapeSequence::Step::Complete:
        inSequence_ = false;
        Emit(sequence_.KeyCode());
        return;
      case EscapeSequence::Step::NotPart:
        inSequence_ = false;
        break;
    }
  }
  if (escapePending_) {
    escapePending_ = false;
    if (sequence_.Begin(terminalKey) == EscapeSequence::Step::More) {
      inSequence_ = true;
      return;
    }
    if (int alt = AltLetterCode(terminalKey); alt != 0) {
      Emit(alt);
      return;
    }
    Emit(kKeyEscape);
  }
  if (terminalKey == kKeyEscape) {
    escapePending_ = true;
    return;
  }
  if (terminalKey == terminal_key::kNone) return;
  Emit(PcKeyCode(terminalKey));
}

int KeyDecoder::Next() {
  if (ready_.empty()) return 0;
  int code = ready_.front();
  ready_.pop_front();
  return code;
}

CallerKeyParser::Keys CallerKeyParser::Feed(uint8_t byte, int64_t millis) {
  Keys out;
  // A pause ends what was held: a lone ESC is an Escape, a sequence cut short gives nothing.
  if (step_ != Step::Text && millis - lastMillis_ > kSequenceGapMillis) {
    if (step_ == Step::Escape) out.escape = kKeyEscape;
    step_ = Step::Text;
  }
  lastMillis_ = millis;
  if (step_ == Step::Sequence) {
    switch (sequence_.Feed(byte)) {
      case EscapeSequence::Step::More:
        return out;
      case EscapeSequence::Step::Complete:
        step_ = Step::Text;
        out.key = sequence_.KeyCode();
        return out;
      case EscapeSequence::Step::NotPart:
        step_ = Step::Text;
        break;
    }
  } else if (step_ == Step::Escape) {
    step_ = Step::Text;
    if (sequence_.Begin(byte) == EscapeSequence::Step::More) {
      step_ = Step::Sequence;
      return out;
    }
    out.escape = kKeyEscape;
  }
  if (byte == kKeyEscape) {
    step_ = Step::Escape;
  } else {
    out.key = byte;
  }
  return out;
}
