#pragma once
// circuit.cfg: the game folder's part in a circuit of boards that trade wrestlers as files the
// board's mailer carries. No file: no circuit, and the game shows nothing of one.
//
//   circuit = quill-league          # letters, digits, '-' and '_', 1 to 20 of them
//   address = 21:1/100               # this board's address in the mailer's network
//   coordinator = 21:1/100           # the board whose season files count
//   inbound = /var/spool/binkd/in    # the mailer's secure inbound (never the insecure one)
//   relay = off                      # on: a hub passes each board's files on to its other links
//   link = 21:1/101 filebox /var/spool/binkd/boxes/21.1.101
//   link = 21:1/102 bso /var/spool/binkd/outbound   # the folder of that zone's .flo files
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kCircuitConfigName = "circuit.cfg";
inline constexpr const char* kCircuitFolder =
    "circuit";  // the circuit's own files, in the game folder

struct FtnAddress {
  int32_t zone = 0, net = 0, node = 0, point = 0;
  auto operator<=>(const FtnAddress&) const = default;
};
// "21:1/100" or "21:1/100.5"; nullopt for anything else (a domain, a missing zone, a number out
// of 0..65535).
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string AddressText(const FtnAddress& address);  // "21:1/100", with ".5" only for a point
// A circuit's name: 1 to 20 letters, digits, '-' and '_'.
bool IsCircuitName(std::string_view name);

enum class OutboundKind { Filebox, Bso };
struct CircuitLink {
  FtnAddress address;
  OutboundKind kind = OutboundKind::Filebox;
  std::string folder;  // the link's filebox, or the outbound folder its .flo files are in
};

struct CircuitConfig {
  std::string name;
  FtnAddress address, coordinator;
  std::string inbound;
  bool relay = false;
  std::vector<CircuitLink> links;
};

struct CircuitConfigRead {
  std::optional<CircuitConfig> config;  // nullopt: no circuit (no file), or the error below
  std::string error;                    // "line N: ..." or what is missing; empty when none
};
// The text read; pure.
CircuitConfigRead ParseCircuitConfig(std::string_view text);
// circuit.cfg of the current folder (the game folder): no file is no circuit and no error.
CircuitConfigRead ReadCircuitConfig();

// Makes folder ("circuit/cards", under the game folder) and any above it that are missing, with
// the game folder's mode, as its other files share its group. Faults throw FileFault at
// kLocationCircuit.
void MakeCircuitFolder(const std::string& folder);
