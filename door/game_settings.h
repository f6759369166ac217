#pragma once
// The game folder's own settings, tanglemat.conf, shared by every node: the board's and the
// sysop's names for a door entry that names the drop file itself (--drop-file=PATH), the board
// whose quirks apply, which name owns a wrestler, the minutes to assume for a time left that is
// no time, and where the score bulletins go. One "key = value" a line; "#" starts a comment. No
// file: no settings. Read at start-up by drop_file_select.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"

inline constexpr const char* kGameSettingsName = "tanglemat.conf";

// bulletins = on | off (after each match; `tanglemat --bulletins` writes them either way) and
// bulletins-folder = PATH (relative to the game folder).
struct BulletinSettings {
  bool on = true;
  std::string folder = "bulletins";
};

struct GameSettings {
  std::optional<std::string> bbsName;
  std::optional<std::string> sysopFirstName, sysopLastName;
  ReadSettings reading;
  BulletinSettings bulletins;
  // bouts-kept: how many of the newest bouts the bout log keeps (bouts.dat and bouts.old).
  std::optional<int32_t> boutsKept;
};

struct GameSettingsRead {
  GameSettings settings;
  std::string error;  // "line N: ..." at the first line that cannot be read; empty when none
};
// The text of tanglemat.conf read; pure.
GameSettingsRead ParseGameSettings(std::string_view text);
