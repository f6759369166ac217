// libFuzzer target for the circuit's files: any bytes are read as a file; one read whole is
// written again from what was visited, and that must read whole and, written once more, give
// the same bytes. The input is also read with its checksum line made right for what stands
// before it, so changed lines reach the line readers and not only the checksum. The
// queued-event line is read from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "game/circuit_file.h"
#include "platform/crc32.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

struct Mark {
  int kind;  // 0 ack, 1 issued, 2 resend
  CircuitMark mark;
};
using Item = std::variant<CircuitCard, CircuitEvent, Mark>;

struct Parsed {
  CircuitCheck check;
  std::vector<Item> items;
};

Parsed Parse(const std::string& text) {
  Parsed p;
  CircuitVisitor v;
  v.card = [&p](const CircuitCard& c) { p.items.emplace_back(c); };
  v.event = [&p](const CircuitEvent& e) { p.items.emplace_back(e); };
  v.ack = [&p](const CircuitMark& m) { p.items.emplace_back(Mark{0, m}); };
  v.issued = [&p](const CircuitMark& m) { p.items.emplace_back(Mark{1, m}); };
  v.resend = [&p](const CircuitMark& m) { p.items.emplace_back(Mark{2, m}); };
  p.check = ReadCircuitText(text, v);
  return p;
}

std::string Write(const Parsed& p) {
  std::ostringstream out;
  CircuitWriter w{.out = &out};
  WriteCircuitHeader(w, *p.check.header);
  for (const Item& item : p.items) {
    if (const auto* card = std::get_if<CircuitCard>(&item)) {
      WriteCircuitCard(w, *card);
    } else if (const auto* event = std::get_if<CircuitEvent>(&item)) {
      WriteCircuitEvent(w, *event);
    } else {
      const Mark& m = std::get<Mark>(item);
      (m.kind == 0   ? WriteCircuitAck
       : m.kind == 1 ? WriteCircuitIssued
                     : WriteCircuitResend)(w, m.mark);
    }
  }
  FinishCircuitFile(w);
  return out.str();
}

// The text with its last line, when a checksum line, made to match the bytes before it.
std::string Resealed(const std::string& text) {
  const size_t at = text.rfind("\nchecksum ");
  if (at == std::string::npos) return text;
  const std::string body = text.substr(0, at + 1);
  char line[32];
  std::snprintf(line, sizeof line, "checksum %08x\n", Crc32Extend(0, body));
  return body + line;
}

void RoundTrip(const std::string& text) {
  const Parsed first = Parse(text);
  if (!first.check.problem.empty()) return;
  if (!first.check.header) __builtin_trap();  // whole, yet no header
  const std::string written = Write(first);
  const Parsed second = Parse(written);
  if (!second.check.problem.empty() || second.items.size() != first.items.size()) {
    __builtin_trap();
  }
  if (Write(second) != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const std::optional<CircuitEvent> queued = DecodeQueuedEvent(text)) {
    const std::string again = EncodeQueuedEvent(queued->destination, queued->bout);
    if (!DecodeQueuedEvent(again)) __builtin_trap();
  }
  RoundTrip(text);
  RoundTrip(Resealed(text));
  return 0;
}
