#include "serial/caller_charset.h"

#include <algorithm>
#include <cstddef>

std::string TextForCaller(std::string_view cp437, Charset charset) {
  if (charset == Charset::Cp437) return std::string(cp437);
  return Cp437TextToUtf8(cp437);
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
