// Which block device a file lies on (from /proc/self/mountinfo) and the optical drive's tray lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
    std::string mountPoint;  // unescaped
    std::string fileSystem;
    std::string source;      // "/dev/sr0", "tmpfs", "server:/share" ...
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);
// The source of the mount holding the absolute path when it is a block device under /dev/,
// else empty. The last of several mounts on the same point wins (it hides the others).
std::string blockDeviceFor(const std::vector<MountEntry>& mounts, std::string_view absolutePath);

// Locks or unlocks the tray of an optical drive with CDROM_LOCKDOOR. Anything that is not an
// optical drive is fixed media: traced, not locked, false.
bool lockRemovableMedia(const std::string& device, bool lock);
