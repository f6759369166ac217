/*
 * Turns an environment block into a Settings record in one pass, copying out the values whose
 * names it knows. Other entries are passed over. The two lookups then read the maps that pass
 * filled, and only ComLine tells an unset name from an empty value.
 */
#include "door/settings.h"

#include <set>
#include <string_view>

namespace {

constexpr std::string_view kComPrefix = "TANGLEMAT_COM";
constexpr std::string_view kPcboardNames[] = {"PCBDRIVE", "PCBDIR", "PCBNODE",
                                              "WCNODEID", "PCBDAT", "IRQ"};

bool IsComName(std::string_view name) {
  // At least one digit must follow the prefix: TANGLEMAT_COM2 passes, TANGLEMAT_COM and
  // TANGLEMAT_COM2A do not.
  if (!name.starts_with(kComPrefix) || name.size() == kComPrefix.size()) return false;
  return name.substr(kComPrefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

const char* Settings::ComLine(const std::string& name) const {
  const auto found = comLines.find(name);
  // The pointer reaches into the map's own string, so it is good only while that entry stays
  // unchanged.
  return found == comLines.end() ? nullptr : found->second.c_str();
}

std::string Settings::Pcboard(const std::string& name) const {
  const auto found = pcboard.find(name);
  return found == pcboard.end() ? std::string() : found->second;
}

Settings ReadEnvironmentSettings(const char* const* environment) {
  Settings s;
  const std::pair<std::string_view, std::string*> own[] = {
      {"TANGLEMAT_CONSOLE", &s.console}, {"TANGLEMAT_OWN_TERMINAL", &s.ownTerminal},
      {"TANGLEMAT_CHARSET", &s.charset}, {"TANGLEMAT_NODES", &s.nodesFolder},
      {"TANGLEMAT_DATA", &s.dataFolder}, {"TANGLEMAT_UNSHARED_LOCKS", &s.unsharedLocks},
      {"TANGLEMAT_AS_ROOT", &s.asRoot},
  };
  std::set<std::string_view> seen;  // a name given twice is read as getenv reads it: the first
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    // Only the first equals sign splits, so A=b=c gives the name A and the value b=c.
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, equals);
    // An empty first value counts too: a later duplicate cannot fill it in.
    if (!seen.insert(name).second) continue;
    const std::string value(text.substr(equals + 1));
    for (const auto& [known, field] : own) {
      if (name == known) *field = value;
    }
    if (IsComName(name)) s.comLines[std::string(name)] = value;
    for (const std::string_view pcb : kPcboardNames) {
      if (name == pcb) s.pcboard[std::string(name)] = value;
    }
  }
  return s;
}
