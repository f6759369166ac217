/*
 * Turns settings text into a GameSettings, one line at a time. Each line loses its comment and
 * outer blanks and is split at the first equals sign; the pair then goes through a chain of key
 * tests that stores the value or returns a message. An empty message means success, and the first
 * other one stops the reading and gets its line number. A key given twice keeps its later value.
 */
#include "door/game_settings.h"

#include "dropfiles/text_lines.h"
#include "platform/number_text.h"

namespace {

std::string SetBulletins(BulletinSettings& b, const std::string& key, const std::string& value) {
  if (key == "bulletins-folder") {
    if (value.empty()) return "bulletins-folder needs a folder";
    b.folder = value;
    return {};
  }
  const std::string v = LowerCase(value);
  if (v != "on" && v != "off") return "bulletins = " + value + " is not on or off";
  b.on = v == "on";
  return {};
}

std::string SetBoutsKept(GameSettings& s, const std::string& value) {
  // Seven digits are enough for 1000000 and keep std::stol far from overflow. Other text becomes
  // 0, which the range test refuses, so one message covers both: "12a" and "0" fail alike, while
  // "0050" gives 50.
  const bool digits = !value.empty() && value.size() <= 7 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  const int32_t kept = digits ? static_cast<int32_t>(std::stol(value)) : 0;
  if (kept < 1 || kept > 1000000) {
    return "bouts-kept = " + value + " is not a number of bouts (1-1000000)";
  }
  s.boutsKept = kept;
  return {};
}

std::string SetOne(GameSettings& s, const std::string& key, const std::string& value) {
  if (key == "bbs-name") {
    s.bbsName = value;
  } else if (key == "sysop") {
    // "First Last": the last name is everything after the first blank.
    const size_t blank = value.find(' ');
    // "Sys Op Two" gives "Sys" and "Op Two". Without a blank, npos makes substr take the whole
    // value, and the last name is set but empty.
    s.sysopFirstName = value.substr(0, blank);
    s.sysopLastName = blank == std::string::npos ? "" : Trim(value.substr(blank + 1));
  } else if (key == "board") {
    // Auto is stored as nullptr, so it is taken before the lookup, where nullptr means an unknown
    // board.
    if (LowerCase(value) == "auto") {
      s.reading.board = nullptr;
    } else {
      s.reading.board = BoardBySetting(value);
      if (s.reading.board == nullptr) {
        return "board = " + value + " is not auto, synchronet, enigma or wwiv";
      }
    }
  } else if (key == "wrestler-owner") {
    const std::string v = LowerCase(value);
    if (v != "real-name" && v != "alias") {
      return "wrestler-owner = " + value + " is not real-name or alias";
    }
    s.reading.owner = v == "alias" ? OwnerName::Alias : OwnerName::RealName;
  } else if (key == "unreadable-minutes") {
    const bool digits = !value.empty() && value.size() <= 4 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return "unreadable-minutes = " + value + " is not a number of minutes (0-9999)";
    s.reading.unreadableMinutes = Int16Value(value);
  } else if (key == "bulletins" || key == "bulletins-folder") {
    return SetBulletins(s.bulletins, key, value);
  } else if (key == "bouts-kept") {
    return SetBoutsKept(s, value);
  } else {
    return "unknown setting " + key;
  }
  return {};
}

}  // namespace

GameSettingsRead ParseGameSettings(std::string_view text) {
  GameSettingsRead read;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Without a # find gives npos and the whole line stays; a # inside a value cuts it too.
    const std::string line = Trim(lines[i].substr(0, lines[i].find('#')));
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    std::string error;
    if (equals == std::string::npos) {
      error = "\"" + line + "\" is not key = value";
    } else {
      error = SetOne(read.settings, LowerCase(Trim(line.substr(0, equals))),
                     Trim(line.substr(equals + 1)));
    }
    if (!error.empty()) {
      read.error = "line " + std::to_string(i + 1) + ": " + error;
      return read;
    }
  }
  return read;
}
