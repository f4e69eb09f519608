// The single-instance lock file.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int heldDescriptor = -1;

std::string lockPath(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    std::filesystem::path folder = runtime && *runtime ? std::filesystem::path(runtime)
                                                       : std::filesystem::temp_directory_path(error);
    if (folder.empty()) folder = "/tmp";
    return (folder / (std::string(name) + ".lock")).string();
}

}  // namespace

bool acquireSingleInstance(const char* name) {
    if (heldDescriptor >= 0) return false;
    const std::string path = lockPath(name);
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    heldDescriptor = descriptor;
    return true;
}

void releaseSingleInstance() {
    if (heldDescriptor < 0) return;
    flock(heldDescriptor, LOCK_UN);
    close(heldDescriptor);
    heldDescriptor = -1;
}
