#pragma once
// A wrestler record's 180 bytes written out field by field, independently of the encoder, for
// golden-byte comparisons of player.dat.
#include <string>
#include <vector>

inline std::string Field(const std::string& text, size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

inline std::string Le16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// counters: the 12 bytes of Wins, Losses and Score as stored.
inline std::string RecordImage(const std::string& owner, const std::string& name,
                               const std::string& counters, int alignment, int object,
                               const std::string& crowd, const std::string& opponent,
                               const std::vector<int>& script, int objectTime, int restTime) {
  std::string out = Field(owner, 30) + Field(name, 50) + counters + Le16(alignment) + Le16(object) +
                    Field(crowd, 30) + Field(opponent, 30);
  for (int move : script) out += Le16(move);
  return out + Le16(objectTime) + Le16(restTime);
}
