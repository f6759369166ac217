#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// Code page 437 as the screen shows it: 00h..1Fh and 7Fh are the glyphs the PC draws for those
// codes, not control characters; 00h is blank and FFh a no-break space.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  return kCp437[code];
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(byte)));
  return out;
}

std::string Cp437TextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char byte : bytes) {
    const auto code = static_cast<uint8_t>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      AppendUtf8(out, Cp437ToUnicode(code));
    }
  }
  return out;
}

int UnicodeToCp437(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // The upper half only: a code point is looked up when a caller types it, which is rare
  // enough for a plain search of 128 entries.
  for (size_t code = 0x80; code < kCp437.size(); ++code) {
    if (kCp437[code] == c) return static_cast<int>(code);
  }
  return -1;
}

int AnsiColourOfPc(int pcColour) {
  static constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[static_cast<size_t>(pcColour & 7)];
}

void Utf8Keys::Begin(uint8_t lead) {
  bytes_[0] = lead;
  held_ = 1;
  if (lead < 0xE0) {
    length_ = 2;
    code_ = lead & 0x1F;
  } else if (lead < 0xF0) {
    length_ = 3;
    code_ = lead & 0x0F;
  } else {
    length_ = 4;
    code_ = lead & 0x07;
  }
}

// RFC 3629's ranges: no overlong forms, no surrogates, nothing above U+10FFFF.
bool Utf8Keys::Continues(uint8_t byte) const {
  if ((byte & 0xC0) != 0x80) return false;
  if (held_ != 1) return true;
  switch (bytes_[0]) {
    case 0xE0:
      return byte >= 0xA0;
    case 0xED:
      return byte <= 0x9F;
    case 0xF0:
      return byte >= 0x90;
    case 0xF4:
      return byte <= 0x8F;
    default:
      return true;
  }
}

void Utf8Keys::EndHeld(Charset charset, std::string& keys) {
  if (charset == Charset::Cp437) keys.append(reinterpret_cast<const char*>(bytes_), held_);
  held_ = 0;
}

bool Utf8Keys::TakeContinuation(uint8_t byte, std::string& keys) {
  if (!Continues(byte)) return false;
  bytes_[held_++] = byte;
  code_ = (code_ << 6) | (byte & 0x3F);
  if (held_ == length_) {
    held_ = 0;
    const int code = UnicodeToCp437(code_);
    keys += static_cast<char>(code < 0 ? kNotInCp437 : code);
  }
  return true;
}

void Utf8Keys::TakeFirst(uint8_t byte, Charset charset, std::string& keys) {
  if (byte >= 0xC2 && byte <= 0xF4) {
    Begin(byte);
    return;
  }
  // ASCII goes through; a lone byte above it is the code page's for a CP437 caller only.
  if (byte < 0x80 || charset == Charset::Cp437) keys += static_cast<char>(byte);
}

void Utf8Keys::Feed(std::string_view bytes, int64_t millis, Charset charset, std::string& keys) {
  if (bytes.empty()) return;
  if (held_ != 0 && millis - lastMillis_ > kGapMillis) EndHeld(charset, keys);
  lastMillis_ = millis;
  size_t i = 0;
  while (i < bytes.size()) {
    if (held_ == 0) {
      // Plain text goes through in runs: a flood of keys costs no test per byte beyond this.
      const auto high = std::find_if(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                                     [](char c) { return static_cast<uint8_t>(c) >= 0x80; });
      const auto at = static_cast<size_t>(high - bytes.begin());
      keys.append(bytes.substr(i, at - i));
      i = at;
      if (i == bytes.size()) break;
    }
    const auto byte = static_cast<uint8_t>(bytes[i++]);
    if (held_ != 0) {
      if (TakeContinuation(byte, keys)) continue;
      EndHeld(charset, keys);
    }
    TakeFirst(byte, charset, keys);
  }
}
