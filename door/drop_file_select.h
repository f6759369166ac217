#pragma once
// Choosing the drop-file format by name, reading it at start-up, writing it back at exit.
#include <cstdint>
#include <string>

// Forms the path from configuration line 1: trimmed, upper-cased, %PCBDRIVE% %PCBDIR%
// %PCBNODE% %WCNODEID% replaced by their environment values.
std::string FormDropFilePath(const std::string& configLine1);
// Runs the reader the path's name selects, applies the session flags and the finishing steps;
// ends the door on an unknown name or an unreadable file. A file the reader needs that is not a
// regular file, or is over 1 MB, throws FileFault with the reader's location code.
void SelectAndReadDropFile(const std::string& path);
// Reads the game folder's tanglemat.conf into doorSession.startUp.settings; a line that cannot
// be read ends the door through the error path, naming it.
void ReadGameSettings();
// The session of a door entry that names the drop file (--drop-file=PATH, as a configuration
// file's line 1), with the board's and sysop's names from tanglemat.conf, which must give them.
void ReadNamedDropFile(const std::string& option);
// Returns only if the file can be opened for reading; else the message and error 53. Not a
// regular file: FileFault, as above.
void CheckDropFileReadable(const std::string& path, int16_t location);
// The writer of doorSession.dropFile.kind's row; only for a format that is written back.
void WriteBackDropFile();
