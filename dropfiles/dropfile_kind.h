#pragma once
// Which format a drop-file path names, and what each kind does at exit.
#include <cstdint>
#include <string_view>

inline constexpr int16_t kDoor32SysKind = 11;  // read only, like GTUSER.BBS (kind 9)

// Tests on the end of the upper-cased path, first match wins; 0 for a name no format has.
// DOOR32.SYS is tested first: its name matches none of the nine others, so they are unchanged.
int16_t DropFileKindOf(std::string_view upperPath);
// Kinds 1 to 4, 6, 7, 8 and 10 are written back at exit.
bool WrittenBackAtExit(int16_t kind);
// Kinds a reader ran for that are not written back (GTUSER.BBS, DOOR32.SYS).
bool ReadOnlyKind(int16_t kind);
// The location code a kind's reader reports its errors with.
int16_t LocationCodeOf(int16_t kind);
