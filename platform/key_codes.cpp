#include "platform/key_codes.h"

#include <array>
#include <cstddef>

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

void KeyDecoder::Emit(int code) {
  if (code != 0) ready_.push_back(code);
}

void KeyDecoder::Feed(int terminalKey) {
  if (inSequence_) {
    // ECMA-48 control sequence: parameter and intermediate bytes 20h..3Fh, final 40h..7Eh.
    if (terminalKey >= 0x20 && terminalKey <= 0x3F) return;
    inSequence_ = false;
    if (terminalKey == terminal_key::kNone || (terminalKey >= 0x40 && terminalKey <= 0x7E)) return;
  }
  if (escapePending_) {
    escapePending_ = false;
    if (terminalKey == '[') {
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
