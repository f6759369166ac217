#pragma once
// The drop-file formats the door reads. The numbers are the kinds as the door has always
// numbered them (5 is not used), which the fuzz targets' FUZZ_KIND still gives; everything else
// about a kind is its row in dropfiles/formats.h.
#include <cstdint>

enum class DropFileKind : int16_t {
  None = 0,  // no drop file read (a command-line local session, or before start-up)
  PcboardSys = 1,
  UsersSys = 2,
  DoorSys = 3,
  CallinfoBbs = 4,
  DorinfoDef = 6,
  SfdoorsDat = 7,
  UserinfoDat = 8,
  GtuserBbs = 9,
  TribbsSys = 10,
  Door32Sys = 11,
};
