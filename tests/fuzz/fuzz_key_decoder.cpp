// libFuzzer target for the key decoders: the terminal keys of the sysop's keyboard (two bytes a
// key number, kNone among them) and the caller's bytes with their arrival times. Every key that
// comes out is a character or a PC key code.
#include <cstddef>
#include <cstdint>

#include "platform/key_codes.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

bool PlausibleKey(int key) {
  return (key >= 1 && key <= 255) || (key % 256 == 0 && key >= 256 && key <= 0xFF00);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder decoder;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int number = data[i] | (data[i + 1] & 0x01) << 8;  // 0..511: characters and KEY_* numbers
    decoder.Feed(data[i + 1] & 0x80 ? terminal_key::kNone : number);
    for (int key = decoder.Next(); key != 0; key = decoder.Next()) {
      if (!PlausibleKey(key)) __builtin_trap();
    }
  }

  CallerKeyParser parser;
  int64_t millis = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    millis += data[i + 1] % 4 == 0 ? CallerKeyParser::kSequenceGapMillis + 1 : data[i + 1] % 8;
    const CallerKeyParser::Keys keys = parser.Feed(data[i], millis);
    if (keys.escape != 0 && keys.escape != 27) __builtin_trap();
    if (keys.key != 0 && !PlausibleKey(keys.key)) __builtin_trap();
  }
  return 0;
}
