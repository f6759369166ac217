#pragma once
// One row per drop-file format: how its name is recognised, the location code of its faults,
// its reader and writer, and its family. Selection, the dispatch, the write-back at exit, the
// status line, the sysop's keys and the fuzzers all read the row; adding a format is adding one.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dropfiles/drop_files.h"
#include "dropfiles/kinds.h"

struct DropFileFormat;
// Fetches the files through in.source and reads them.
using FormatReader = DropFileResult (*)(const DropFileFormat& format, const ReadInputs& in);
using FormatWriter = WriteResult (*)(const DropFileFormat& format, const std::string& path,
                                     const CallerInfo& info, const SessionValues& session,
                                     const BinaryBuffers& buffers, const DropFileNow& now);

enum class NameRule : uint8_t {
  EndsWithName,     // the upper-cased path ends with fileName
  DorinfoInLast12,  // "DORINFO" within the path's last 12 characters (DORINFO1.DEF, DORINFO.DEF)
};

struct DropFileFormat {
  DropFileKind kind;
  const char* fileName;  // as a board writes it; DORINFO1.DEF stands for every DORINFO name
  NameRule nameRule;
  int16_t location;  // the location code its faults carry
  FormatReader read;
  FormatWriter write;  // nullptr: read only, nothing is written back at exit
  bool pcboardFamily;  // PCBOARD.SYS and USERS.SYS: the sysop flag and the short help wording
  // The node number it gives is the node's own: a second door on it finds the node busy. Boards
  // that write one DORINFO1.DEF (or one DOOR.SYS node) for every node leave it false.
  bool ownNode = false;

  bool WrittenBack() const { return write != nullptr; }
};

// Every format, in selection order (the first whose rule the path meets is taken). DOOR32.SYS
// comes first: its name matches none of the others, so they select as before it was added.
std::span<const DropFileFormat> DropFileFormats();
// The row of kind; nullptr for DropFileKind::None.
const DropFileFormat* FormatOf(DropFileKind kind);
// The row the upper-cased path names; nullptr for a name no format has.
const DropFileFormat* SelectFormat(std::string_view upperPath);
bool InPcboardFamily(DropFileKind kind);
