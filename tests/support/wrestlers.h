#pragma once
// The one builder of wrestlers in tests: a good wrestler with a Brass Knuckle, the ten moves in
// order, and object and rest times of 1; tests change the fields they are about.
#include <cstdint>
#include <string>

#include "game/player_file.h"
#include "game/wrestler_record.h"

inline WrestlerRecord MakeWrestler(const std::string& owner, const std::string& name,
                                   int16_t alignment = 2) {
  WrestlerRecord r;
  r.OwnerName = owner;
  r.WrestlerName = name;
  r.Wins = r.Losses = r.Score = "0";
  r.Alignment = alignment;
  r.IllegalObject = 1;
  r.CrowdTaunt = "Hello crowd";
  r.OpponentTaunt = "Hello you";
  r.MoveScript = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  r.ObjectTime = 1;
  r.RestTime = 1;
  return r;
}

// When only the owner matters (player.dat's lookups and appends).
inline WrestlerRecord MakeWrestler(const std::string& owner) {
  return MakeWrestler(owner, "Wrestler of " + owner);
}

// A wrestler of owner's appended to player.dat (after the seeding, when the file is new): the
// first computer wrestler under the owner's name and, given one, a wrestler name of its own. A
// returning caller, or the same user's wrestler stored from another node. Its record number.
inline int32_t AppendCallersWrestler(const std::string& owner, const std::string& name = "") {
  SeedPlayerFile();
  WrestlerRecord own = ReadRecord(1);
  own.OwnerName = owner;
  if (!name.empty()) own.WrestlerName = name;
  return AppendRecord(own);
}
