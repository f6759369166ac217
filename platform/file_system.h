#pragma once
// The file system a folder is on, and whether the record locks taken there reach every machine
// that shares it: the nodes of a board on several machines lock player.dat against each other
// only where they do.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One mounted file system, as a line of /proc/self/mountinfo gives it.
struct MountEntry {
  unsigned major = 0, minor = 0;  // the device, as stat's st_dev
  std::string mountPoint;         // octal escapes (\040 for a blank) undone
  std::string type;               // "ext4", "nfs", "nfs4", "cifs", "fuse.sshfs"
  std::string source;             // "server:/export", "//server/share"
  std::string options;            // the mount's options, then the file system's own, comma-joined
};

// A line of /proc/self/mountinfo ("36 35 98:0 /root /mnt rw,noatime shared:1 - ext4 /dev/sda1
// rw"); nullopt for a line not of that form.
std::optional<MountEntry> ParseMountInfoLine(std::string_view line);

// Of the mountinfo text, the entry of the device major:minor whose mount point is the longest
// one holding path (an absolute path with no links left): bind mounts give one device several.
std::optional<MountEntry> MountOf(std::string_view mountInfo, unsigned major, unsigned minor,
                                  std::string_view path);

enum class LockReach : uint8_t {
  ThisMachine,  // a local file system, or one whose locks go to the server: NFSv3 with lockd,
                // NFSv4, SMB
  NotShared,    // a share whose locks stay on this machine: NFS with nolock or
                // local_lock=posix|all, SMB with nobrl, FUSE
};
LockReach LocksOf(const MountEntry& mount);
// What LocksOf found, in words for the sysop: "nfs mounted with nolock".
std::string WhyLocksAreNotShared(const MountEntry& mount);

// The mount the folder is on, from /proc/self/mountinfo; where that cannot be read, the type
// statfs gives (no options then). nullopt when neither says.
std::optional<MountEntry> FolderMount(const std::string& folder);
