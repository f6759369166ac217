#pragma once
// Files as DOS doors expect them: case-insensitive names, and faults carried as BASIC error
// numbers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/error_codes.h"

// A file or device fault, carrying the error number the door's error log uses (53 "File not
// found", 61 "Disk Full", 70 "Permission denied", ...). location is filled in where it is known.
struct FileFault : std::runtime_error {
  FileFault(int16_t number, int16_t where, const std::string& what)
      : std::runtime_error(what), errorNumber(number), location(where) {}
  int16_t errorNumber;
  int16_t location;
};

int16_t ErrorNumberFromErrno(int err);
[[noreturn]] void ThrowFileFault(int err, const std::string& what, int16_t location = 0);

// Resolves a path the DOS way: "\" separates like "/", and a component whose exact spelling is
// missing matches an existing entry that differs only in letter case: its lower-case spelling
// first, and only then an entry found by listing the folder. Components that match
// nothing are kept as given, so the result can also name a file about to be created.
std::string ResolvePath(const std::string& path);
bool FileExists(const std::string& path);  // after ResolvePath
// Whole-file reads, after ResolvePath. The file is opened without blocking and only a regular
// file is read, so a FIFO or a device under the name cannot hold the door: anything else throws
// FileFault kPathFileAccessError, the message naming the file and what it is. nullopt (errno
// set) when the file cannot be opened; a read that fails once it is open throws FileFault.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The same, and a file of more than maxBytes throws FileFault kOutOfStringSpace unread.
std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes);
// The same, but of a longer file only the first maxBytes are read.
std::optional<std::string> ReadFileStart(const std::string& path, size_t maxBytes);
// ReadWholeFile for a file the door cannot go on without: one that cannot be opened throws too,
// with the error number of the cause. Every fault carries location, its message what and the
// file ("configuration file door.cfg: No such file or directory").
std::string ReadRequiredFile(const std::string& path, size_t maxBytes, int16_t location,
                             const std::string& what);
// length bytes from offset of a regular file (fewer where it ends), opened as above.
std::optional<std::string> ReadFileRange(const std::string& path, int64_t offset, size_t length);
// This machine's host name as file names carry it (the temporaries below, the nodes' sockets):
// a game folder may be shared by several machines. Letters, digits, '.' and '-'; anything else
// becomes '_'.
std::string ThisHostName();
// What a replace does where the door may not write to the folder: rewrite an existing file in
// place (a drop file the board lets the door write), or fail (a file that must stay the old one
// or the new one, whatever kills the writer).
enum class WhenFolderClosed : uint8_t { RewriteInPlace, Fail };
// Writes beside the old file and renames over it, keeping its owner and permissions, so a
// reader never sees a half-written file and a writer killed on the way leaves no temporary
// (one left by an older writer of this machine that died is removed). A symbolic link is
// followed: the file it names is replaced in its own folder, and the link stays. In a folder the
// door may not write to, an existing file is rewritten in place. Throws FileFault.
void ReplaceFileContents(const std::string& path, const std::string& bytes);
// ReplaceFileContents for a text too large to hold: produce hands it over piece by piece
// through write, and no more than 64 KB of it is kept in memory. Whatever produce throws is
// passed on and the old file is kept (unless it is being rewritten in place). produce may be
// run a second time when the first way of writing turns out not to be open.
// Synced: the text is on disk before the rename, so a power cut leaves old or new. RenameOnly,
// for a file rebuilt before each read (scores.fmt): a killed writer still leaves old or new,
// and no sync is paid.
using FileSink = std::function<void(std::string_view text)>;
using Producer = std::function<void(const FileSink& write)>;
enum class Durability : uint8_t { Synced, RenameOnly };
void ReplaceFileStreamed(const std::string& path, const Producer& produce,
                         Durability durability = Durability::Synced,
                         WhenFolderClosed closed = WhenFolderClosed::RewriteInPlace);
// Puts bytes at offset of an existing regular file in place (one record of a shared file, which
// other nodes may be updating elsewhere). Throws FileFault.
void WriteFileAt(const std::string& path, int64_t offset, const std::string& bytes);
// Opens for appending (creating it) as OpenForAppend does, writes, closes. Throws FileFault,
// kPathFileAccessError for a FIFO or a device under the name.
void AppendToFile(const std::string& path, const std::string& bytes);
// A regular file opened for appending (created 0644 when missing), as a descriptor; a FIFO or a
// device under the name is refused (FileFault kPathFileAccessError), not waited on. -1 with errno
// set when it cannot be opened. The path is used as given.
int OpenForAppend(const std::string& path);
// A regular file opened with flags (O_RDONLY, or O_RDWR, with O_CREAT made 0644) without
// blocking: a FIFO, a device or a directory under the name is refused as OpenForAppend refuses
// it. -1 with errno set when it cannot be opened. The path is used as given.
int OpenRegular(const std::string& path, int flags);
