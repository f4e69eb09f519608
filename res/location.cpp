// The start-up search for the archives with its prompts, and the per-device media lock counts.
#include "res/location.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "res/fatal.h"
#include "res/resource.h"
#include "res/stream.h"

namespace {

// Set by setLocationServices. locateArchives dereferences it unchecked, while openArchiveLocked
// and lockMediaDrive treat null as no media handling.
LocationServices* activeServices = nullptr;
// Successful locks per device not yet released. The system's own tray lock is not counted, so
// several archives share one real lock.
std::map<std::string, int> lockCounts;
// Keeps unlockDrivesAtExit registered only once. mediaLockReset clears it, so the next successful
// lock registers the handler again.
bool exitHandlerRegistered = false;
std::mutex devicesMutex;
// The device of each open archive that sits on a block device. It is guarded by devicesMutex, and
// each entry is removed by its archive's unlockMedia.
std::map<const lmfARCHIVE*, std::string> archiveDevices;

[[noreturn]] void notInstalled(LocationServices& services) {
    services.prompt(kNotInstalledText, kGameCaption, false);
    services.exitProcess(1);
    std::abort();  // exitProcess does not return
}

bool isFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Asks for the disc until the path exists; Cancel ends the process.
void waitForDiscPath(LocationServices& services, const std::string& path, bool wantFile) {
    while (wantFile ? !isFile(path) : !exists(path)) {
        if (!services.prompt(kInsertDiscText, kGameCaption, true)) services.exitProcess(1);
    }
}

// The archive's unlock on close: the tray is unlocked when its last archive goes (the system's
// tray lock is not counted, so an earlier unlock would free the disc under the others).
void releaseMediaLock(const std::string& device) {
    auto count = lockCounts.find(device);
    if (count != lockCounts.end() && count->second > 1) {
        --count->second;
        return;
    }
    // Reached at count 1 or for an unknown device: this is the real unlock. The count drops only
    // if the unlock succeeds, so a failed unlock stays recorded for unlockDrivesAtExit. For
    // example, count 2 becomes 1 with no call, then 1 becomes 0 with one call.
    if (lockMediaDrive(device, false) && count != lockCounts.end() && count->second > 0) --count->second;
}

}  // namespace

void setLocationServices(LocationServices* services) { activeServices = services; }
LocationServices* locationServices() { return activeServices; }

void locateArchives() {
    LocationServices& services = *activeServices;
    std::string folder = services.dataDirectoryOverride();
    // The folder comes from the override first, then the registry's install folder. If that value
    // cannot be read, the bundled directory is used.
    if (folder.empty() && !services.readRegistryString(kInstallFolderValue, folder)) {
        folder = services.bundledDataDirectory();
    }
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) notInstalled(services);
    std::filesystem::current_path(folder, error);
    if (error) notInstalled(services);

    bool discRead = false;
    std::string disc;
    for (int slot = 0; slot < kArchiveCount; ++slot) {
        const std::string fileName = std::string(kArchiveNames[static_cast<size_t>(slot)]) + ".bin";
        std::string path = fileName;
        if (!isFile(fileName)) {
            // The disc value is read at most once, and only when some archive is missing from the
            // folder.
            if (!discRead) {
                discRead = true;
                if (!services.readRegistryString(kDiscValue, disc)) notInstalled(services);
            }
            // Waits first for the disc root, then for the file. The disc value is joined to the
            // name with no separator, so it must end with one.
            waitForDiscPath(services, disc, false);
            path = disc + fileName;
            waitForDiscPath(services, path, true);
        }
        // An archive that fails to open ends the process. Slot i gets the archive named
        // kArchiveNames[i].
        lmfARCHIVE* archive = openArchiveLocked(path.c_str());
        if (!archive) notInstalled(services);
        mountArchive(static_cast<ArchiveSlot>(slot), archive);
    }
}

lmfARCHIVE* openArchiveLocked(const char* path) {
    lmfSTREAM* file = lmfStreamOpenFile(path);
    if (!file) return nullptr;
    lmfARCHIVE* archive = lmfArchiveOpen(file);
    lmfStreamRelease(file);
    if (!archive) return nullptr;

    // Symbolic links resolved (/media/cdrom often points at /media/cdrom0), so the path meets the
    // mount table's own mount points.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::canonical(path, error);
    // If canonical cannot resolve the path, the absolute path is normalized lexically. If that
    // also fails, the archive is returned with no lock.
    if (error) absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error || !activeServices) return archive;
    const std::string device = activeServices->mediaDeviceOf(absolute.string());
    if (device.empty()) return archive;  // not on a block device: nothing to record or lock

    {
        std::lock_guard<std::mutex> lock(devicesMutex);
        archiveDevices[archive] = device;
    }
    // Runs on close: releases this archive's share of the lock, then forgets its device.
    archive->unlockMedia = [archive, device] {
        releaseMediaLock(device);
        std::lock_guard<std::mutex> lock(devicesMutex);
        archiveDevices.erase(archive);
    };
    // Only successful locks are counted, and the exit handler is registered on the first of them.
    if (lockMediaDrive(device, true)) {
        ++lockCounts[device];
        if (!exitHandlerRegistered) {
            exitHandlerRegistered = true;
            activeServices->registerExitHandler(unlockDrivesAtExit);
        }
    }
    return archive;
}

std::string archiveMediaDevice(const lmfARCHIVE* archive) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    const auto found = archiveDevices.find(archive);
    return found == archiveDevices.end() ? std::string() : found->second;
}

bool lockMediaDrive(const std::string& device, bool lock) {
    if (!activeServices || device.empty()) return false;
    return activeServices->lockMedia(device, lock);
}

const std::map<std::string, int>& mediaLockCounts() { return lockCounts; }

void unlockDrivesAtExit() {
    // Sends one unlock per locked device, whatever its count. Zeroing means a later close still
    // calls unlock but never decrements.
    for (auto& [device, count] : lockCounts) {
        if (count == 0) continue;
        debugTrace("unlocking locked drive %s at exit", device.c_str());
        lockMediaDrive(device, false);
        count = 0;
    }
}

void mediaLockReset() {
    // Forgets the counts and the registration without unlocking anything. archiveDevices and the
    // archives' unlockMedia hooks stay.
    lockCounts.clear();
    exitHandlerRegistered = false;
}
