// The single-instance lock file.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int heldDescriptor = -1;
std::string heldPath;

std::string lockPath(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::filesystem::path folder = runtime && *runtime ? std::filesystem::path(runtime)
                                                       : std::filesystem::temp_directory_path(error);
    if (folder.empty()) folder = "/tmp";
    return (folder / (std::string(name) + ".lock")).string();
}

// The descriptor still names the file at path: a holder that was leaving may have removed it
// between our open and our flock, and a lock on a removed file locks nothing.
bool stillLinked(int descriptor, const std::string& path) {
    struct stat held {};
    struct stat named {};
    if (fstat(descriptor, &held) != 0 || stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool exitHandlerRegistered = false;

}  // namespace

InstanceLock acquireSingleInstance(const char* name, std::string* error) {
    if (heldDescriptor >= 0) {
        if (error) *error = heldPath + " is held by this process already";
        return InstanceLock::HeldElsewhere;
    }
    const std::string path = lockPath(name);
    // A few rounds at most: each retry follows a holder that removed its file as we opened it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (error) *error = "cannot create the lock file " + path + ": " + std::strerror(errno);
            return InstanceLock::Failed;
        }
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            close(descriptor);
            if (reason == EWOULDBLOCK) {
                if (error) *error = path + " is held by another process";
                return InstanceLock::HeldElsewhere;
            }
            if (error) *error = "cannot lock " + path + ": " + std::strerror(reason);
            return InstanceLock::Failed;
        }
        if (!stillLinked(descriptor, path)) {
            close(descriptor);
            continue;
        }
        heldDescriptor = descriptor;
        heldPath = path;
        if (!exitHandlerRegistered) {
            exitHandlerRegistered = true;
            // Both ends of the process: a normal exit and a fatal error's quick exit.
            std::atexit(releaseSingleInstance);
            std::at_quick_exit(releaseSingleInstance);
        }
        return InstanceLock::Acquired;
    }
    if (error) *error = "cannot lock " + path + ": it keeps being replaced";
    return InstanceLock::Failed;
}

void releaseSingleInstance() {
    if (heldDescriptor < 0) return;
    // Removed while still locked, so that whoever opened it meanwhile sees it is gone.
    unlink(heldPath.c_str());
    flock(heldDescriptor, LOCK_UN);
    close(heldDescriptor);
    heldDescriptor = -1;
    heldPath.clear();
}
