// libFuzzer target for the decoder of the caller's raw bytes into CP437 keys: never more keys
// than bytes, the same keys however the bytes are cut into reads at one moment, and the door's
// own text sent to a UTF-8 terminal reads back as the CP437 it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "serial/caller_charset.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

std::string Decode(std::string_view bytes, size_t cut, Charset charset) {
  Utf8Keys decoder;
  std::string keys;
  decoder.Feed(bytes.substr(0, cut), 0, charset, keys);
  decoder.Feed(bytes.substr(cut), 0, charset, keys);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Charset charset = data[0] & 1 ? Charset::Utf8 : Charset::Cp437;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t cut = data[1] % (bytes.size() + 1);

  const std::string whole = Decode(bytes, bytes.size(), charset);
  if (whole.size() > bytes.size()) __builtin_trap();
  if (Decode(bytes, cut, charset) != whole) __builtin_trap();

  // Arrival times: a gap may end a held sequence, but keys never outnumber bytes.
  Utf8Keys timed;
  std::string keys;
  int64_t millis = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    millis += static_cast<uint8_t>(bytes[i]) % 7 == 0 ? 3000 : static_cast<uint8_t>(bytes[i]) % 5;
    timed.Feed(bytes.substr(i, 1), millis, charset, keys);
  }
  if (keys.size() > bytes.size()) __builtin_trap();

  // The door's text (printable CP437) to a UTF-8 terminal, typed back, is that text.
  std::string text;
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7F) text += c;
  }
  const std::string sent = TextForCaller(text, Charset::Utf8);
  if (Decode(sent, cut % (sent.size() + 1), Charset::Utf8) != text) __builtin_trap();
  return 0;
}
