/*
 * Reads circuit.cfg into a CircuitConfig, converts addresses to and from text, and makes the
 * circuit's folders. ParseCircuitConfig cuts the text into lines, and ReadLine finds each key's
 * row in kConfigKeys, whose function checks and stores the value. Problems travel back as texts,
 * empty for success, and the first one ends the parse with its line number put in front. Keys may
 * come in any order, so missing keys and a link to the board itself are looked for only after the
 * last line.
 */
#include "game/circuit_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/number_text.h"

namespace {

// circuit.cfg is a few lines; anything near this is not one.
constexpr size_t kConfigMaxBytes = 64 * 1024;
// The error text in the "circuit" row of kConfigKeys spells this limit out, so the two must change
// together.
constexpr size_t kNameMaxLength = 20;

// A decimal 0..65535 that is the whole of text.
std::optional<int32_t> AddressPart(std::string_view text) {
  // Five digits at most keep value at 99999 or less, far from overflow, before the range is
  // tested: 65535 passes and 65536 does not. Leading zeros are taken, so "00021" is 21.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 65535) return std::nullopt;
  return value;
}

}  // namespace

// Tests plain ASCII ranges, so the locale has no say. The name becomes part of a file name and one
// word of a file's header, and neither could hold a '/' or a blank.
bool IsCircuitName(std::string_view name) {
  if (name.empty() || name.size() > kNameMaxLength) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '-' && c != '_') return false;
  }
  return true;
}

namespace {

// The line without its comment: '#' at its start or after a blank.
std::string_view WithoutComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    // A '#' inside a word is kept, so a folder may contain one: "/in#1" stays whole while "/in #1"
    // becomes "/in ".
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

// The carriage return counts as a blank, so a file with CRLF line ends reads the same.
std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// "<address> filebox|bso <folder>"; an error text, empty when read.
std::string ParseLink(std::string_view value, CircuitLink& link) {
  // The value comes trimmed, so the first blank ends the address; no blank at all means the kind
  // and folder are missing.
  const size_t addressEnd = value.find_first_of(" \t");
  if (addressEnd == std::string_view::npos) return "a link needs an address, a kind and a folder";
  const std::optional<FtnAddress> address = ParseFtnAddress(value.substr(0, addressEnd));
  if (!address) return "not an address: " + std::string(value.substr(0, addressEnd));
  const std::string rest = TrimBlanks(value.substr(addressEnd));
  const size_t kindEnd = rest.find_first_of(" \t");
  const std::string kind = LowerCase(rest.substr(0, kindEnd));
  if (kind == "filebox") {
    link.kind = OutboundKind::Filebox;
  } else if (kind == "bso") {
    link.kind = OutboundKind::Bso;
  } else {
    return "a link's kind is filebox or bso, not " + (kind.empty() ? "nothing" : kind);
  }
  link.address = *address;
  // Everything after the kind is the folder, inner blanks included: "21:1/101 filebox /var/my box"
  // gives "/var/my box". When no blank follows the kind, kindEnd is npos and the folder is empty,
  // which the next line refuses.
  link.folder = kindEnd == std::string::npos ? "" : TrimBlanks(rest.substr(kindEnd));
  if (link.folder.empty()) return "a link needs a folder";
  return "";
}

std::string ReadAddress(const std::string& value, FtnAddress& into) {
  const std::optional<FtnAddress> address = ParseFtnAddress(value);
  if (!address) return "not an address: " + value;
  into = *address;
  return "";
}

// One row per key: whether it may come more than once, and how its value is read (an error
// text, empty when read).
struct ConfigKey {
  std::string_view key;
  bool repeats;
  std::string (*read)(const std::string& value, CircuitConfig& config);
};

// Keys stand here in lower case because ReadLine lowers the key before it compares. A new key
// needs a row here, and also a place in ParseCircuitConfig's list if a file may not go without it.
const ConfigKey kConfigKeys[] = {
    {"circuit", false,
     [](const std::string& value, CircuitConfig& config) -> std::string {
       if (!IsCircuitName(value)) return "a circuit's name is 1 to 20 letters, digits, '-' and '_'";
       config.name = value;
       return "";
     }},
    {"address", false,
     [](const std::string& value, CircuitConfig& config) {
       return ReadAddress(value, config.address);
     }},
    {"coordinator", false,
     [](const std::string& value, CircuitConfig& config) {
       return ReadAddress(value, config.coordinator);
     }},
    {"inbound", false,
     [](const std::string& value, CircuitConfig& config) -> std::string {
       if (value.empty()) return "inbound needs a folder";
       config.inbound = value;
       return "";
     }},
    {"relay", false,
     [](const std::string& value, CircuitConfig& config) -> std::string {
       const std::string v = LowerCase(value);
       if (v != "on" && v != "off") return "relay is on or off";
       config.relay = v == "on";
       return "";
     }},
    {"link", true,
     [](const std::string& value, CircuitConfig& config) -> std::string {
       CircuitLink link;
       std::string problem = ParseLink(value, link);
       if (!problem.empty()) return problem;
       for (const CircuitLink& other : config.links) {
         // Parsed addresses are compared, so 21:1/101 and 21:1/101.0 count as the same link.
         if (other.address == link.address) return "a second link to " + AddressText(link.address);
       }
       config.links.push_back(link);
       return "";
     }},
};

// One line, its comment and blanks gone, into config; an error text, empty when read.
std::string ReadLine(const std::string& line, CircuitConfig& config,
                     std::vector<std::string_view>& seen) {
  if (line.empty()) return "";
  // Splits at the first '=', so a value may contain more of them.
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return "not \"key = value\"";
  const std::string key = LowerCase(TrimBlanks(std::string_view(line).substr(0, equals)));
  const std::string value = TrimBlanks(std::string_view(line).substr(equals + 1));
  for (const ConfigKey& row : kConfigKeys) {
    if (row.key != key) continue;
    // Each key but link once: a second one is more likely a slip than a change of mind.
    if (!row.repeats && std::find(seen.begin(), seen.end(), row.key) != seen.end()) {
      return "a second " + key + " line";
    }
    // Keeps the row's view, which points at a literal and outlives this call; a view of the local
    // key would dangle.
    seen.push_back(row.key);
    return row.read(value, config);
  }
  return "unknown key " + key;
}

}  // namespace

// Finds the separators first and gives the pieces to AddressPart. In "21:1/100.5" the colon is at
// 2, the slash at 4 and the dot at 8, so the node is the 3 characters from 5, "100", and the point
// is "5".
std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  const size_t colon = text.find(':'), slash = text.find('/');
  // With the slash ahead of the colon, the net's length below would wrap around.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return std::nullopt;
  }
  const size_t dot = text.find('.', slash);
  const std::optional<int32_t> zone = AddressPart(text.substr(0, colon));
  const std::optional<int32_t> net = AddressPart(text.substr(colon + 1, slash - colon - 1));
  const std::optional<int32_t> node =
      AddressPart(text.substr(slash + 1, dot == std::string_view::npos ? dot : dot - slash - 1));
  // No dot means point 0, but a dot with nothing after it is refused, as AddressPart takes no
  // empty text.
  const std::optional<int32_t> point =
      dot == std::string_view::npos ? std::optional<int32_t>(0) : AddressPart(text.substr(dot + 1));
  if (!zone || !net || !node || !point) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

std::string AddressText(const FtnAddress& address) {
  std::string text =
      PlainNumber(address.zone) + ":" + PlainNumber(address.net) + "/" + PlainNumber(address.node);
  if (address.point != 0) text += "." + PlainNumber(address.point);
  return text;
}

CircuitConfigRead ParseCircuitConfig(std::string_view text) {
  CircuitConfig config;
  std::vector<std::string_view> seen;  // the keys read so far
  int lineNumber = 0;
  for (size_t from = 0; from <= text.size();) {
    const size_t end = text.find('\n', from);
    const std::string_view raw =
        text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    // One past the end stops the loop. A text that ends in a newline still gets one last empty
    // line, which ReadLine passes over.
    from = end == std::string_view::npos ? text.size() + 1 : end + 1;
    ++lineNumber;
    const std::string problem = ReadLine(TrimBlanks(WithoutComment(raw)), config, seen);
    if (!problem.empty()) {
      return {std::nullopt, "line " + PlainNumber(lineNumber) + ": " + problem};
    }
  }
  // relay is not in this list because it has a default, off.
  for (const std::string_view key : {"circuit", "address", "coordinator", "inbound", "link"}) {
    if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
      return {std::nullopt, "no " + std::string(key) + " line"};
    }
  }
  for (const CircuitLink& link : config.links) {
    if (link.address == config.address) {
      return {std::nullopt, "a link to this board's own address " + AddressText(config.address)};
    }
  }
  return {config, ""};
}

CircuitConfigRead ReadCircuitConfig() {
  try {
    const std::optional<std::string> text = ReadWholeFile(kCircuitConfigName, kConfigMaxBytes);
    if (!text) {
      // Only a file that does not exist gives the empty result that means "no circuit"; another
      // cause, such as a refused permission, is an error.
      if (errno == ENOENT) return {};
      return {std::nullopt, std::string(kCircuitConfigName) + ": " + std::strerror(errno)};
    }
    return ParseCircuitConfig(*text);
  } catch (const FileFault& fault) {
    return {std::nullopt, fault.what()};
  }
}

void MakeCircuitFolder(const std::string& folder) {
  struct stat game {};
  if (stat(".", &game) != 0) ThrowFileFault(errno, "the game folder", kLocationCircuit);
  // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
  const mode_t mode = game.st_mode & 07777;
  // Makes the folders from the top down, as mkdir needs the parent to exist. For "circuit/cards"
  // the slash at 7 gives "circuit", then npos gives the whole path and ends the loop. The search
  // starts at 1 so that a leading '/' does not yield an empty part.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // EEXIST is no fault: the folder may be there from before, or another process may have just
    // made it.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      ThrowFileFault(errno, "make " + part, kLocationCircuit);
    }
    if (slash == std::string::npos) return;
  }
}
