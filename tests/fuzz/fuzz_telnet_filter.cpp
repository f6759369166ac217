// libFuzzer target for the telnet filter: a stream gives the same data however it is cut into
// reads, never more bytes than came in, and the door's own output (255 doubled) reads back as
// it was sent, but for the NUL or LF after a CR that ends a telnet line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "serial/telnet_filter.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t cut = data[0] % size;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetFilter whole;
  const std::string all = whole.Receive(bytes);
  if (all.size() > bytes.size()) __builtin_trap();
  TelnetFilter split;
  const size_t at = cut < bytes.size() ? cut : bytes.size();
  std::string pieces = split.Receive(bytes.substr(0, at));
  pieces += split.Receive(bytes.substr(at));
  if (pieces != all) __builtin_trap();

  std::string expected;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool endsLine = i > 0 && bytes[i - 1] == '\r' && (bytes[i] == '\0' || bytes[i] == '\n');
    if (!endsLine) expected += bytes[i];
  }
  TelnetFilter echo;
  if (echo.Receive(TelnetFilter::EscapeForSend(bytes)) != expected) __builtin_trap();
  return 0;
}
