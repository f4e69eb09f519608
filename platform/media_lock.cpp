// Mount lookup over /proc/self/mountinfo and the CDROM_LOCKDOOR tray lock.
#include "platform/media_lock.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "res/fatal.h"

namespace {

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string unescapeOctal(std::string_view text) {
    // Decodes each backslash followed by exactly three octal digits into one byte, so
    // "/media/my\040disc" becomes "/media/my disc"; a backslash not followed by three octal digits
    // is copied as it is.
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            result.push_back(static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0')));
            i += 3;
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

// Splits on spaces only, skipping runs of them and never yielding an empty word; escaped mount
// points hold no raw spaces, so each field stays whole.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && line[position] == ' ') ++position;
        const size_t start = position;
        while (position < line.size() && line[position] != ' ') ++position;
        if (position > start) words.push_back(line.substr(start, position - start));
    }
    return words;
}

// A path is under a mount point only at a component boundary: "/media/cd/x" is under "/media/cd"
// but "/media/cdrom" is not; the root mount holds every absolute path.
bool underMountPoint(std::string_view path, std::string_view mountPoint) {
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    if (path.substr(0, mountPoint.size()) != mountPoint) return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

}  // namespace

// Example line "25 1 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro": words[4] is the mount point,
// the "-" is found at index 6, and the two words after it give the file system and the source.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        const std::vector<std::string_view> words = fields(text.substr(position, end - position));
        position = end + 1;
        // id parent major:minor root mount-point options [optional...] - type source super-options
        if (words.size() < 9) continue;
        size_t separator = 6;
        while (separator < words.size() && words[separator] != "-") ++separator;
        // The optional fields before "-" vary in number, so the separator is searched for; a line
        // without it, or with fewer than two words after it, is dropped.
        if (separator + 2 >= words.size()) continue;
        mounts.push_back(MountEntry{unescapeOctal(words[4]), std::string(words[separator + 1]),
                                    unescapeOctal(words[separator + 2])});
    }
    return mounts;
}

std::string blockDeviceFor(const std::vector<MountEntry>& mounts, std::string_view absolutePath) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (!underMountPoint(absolutePath, mount.mountPoint)) continue;
        // The longest matching mount point wins, so "/media/cdrom" beats "/"; ">=" lets a later
        // entry on an equal-length point replace an earlier one.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size()) best = &mount;
    }
    // Sources that do not start with "/dev/", such as "tmpfs" or a network share, give an empty
    // result.
    if (!best || best->source.compare(0, 5, "/dev/") != 0) return std::string();
    return best->source;
}

bool lockRemovableMedia(const std::string& device, bool lock) {
    // O_NONBLOCK lets an optical drive be opened even when no disc is ready; the descriptor is
    // closed on every path below.
    const int descriptor = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        debugTrace("lockRemovableMedia: open(%s) error %d", device.c_str(), errno);
        return false;
    }
    // The capability mask is negative for devices that do not answer CD-ROM requests; without
    // CDC_LOCK the drive cannot lock its tray.
    const int capabilities = ioctl(descriptor, CDROM_GET_CAPABILITY, 0);
    if (capabilities < 0 || !(capabilities & CDC_LOCK)) {
        debugTrace("lockRemovableMedia: '%s' is not an optical drive with a tray lock", device.c_str());
        debugTrace("(FixedMedia, will not lock it)");
        close(descriptor);
        return false;
    }
    // The same request locks (1) and unlocks (0).
    if (ioctl(descriptor, CDROM_LOCKDOOR, lock ? 1 : 0) < 0) {
        debugTrace("lockRemovableMedia: CDROM_LOCKDOOR: error %d", errno);
        close(descriptor);
        return false;
    }
    close(descriptor);
    return true;
}
