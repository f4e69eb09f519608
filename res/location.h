// Finding and mounting the three archives at start-up, and the removable-media lock bookkeeping.
//
// The system services this needs (the registry, message boxes, ending the process, exit
// handlers, which device a file lies on and the tray lock) come through LocationServices: the
// platform layer implements it over the real system, tests over something they can observe.
#pragma once

#include <map>
#include <string>

#include "res/archive.h"

// The registry key the install values live under, and the caption and texts of the prompts.
inline constexpr const char* kRegistryKey = "Software\\Lumenfold\\NocturaDVD版";
inline constexpr const char* kInstallFolderValue = "InstallFolder";
inline constexpr const char* kDiscValue = "CDROM";
inline constexpr const char* kGameCaption = "NocturaDVD完全版 Ver 1.2";
inline constexpr const char* kNotInstalledText = "正しくインストールされていません";
inline constexpr const char* kInsertDiscText = "ディスクを入れて下さい";

class LocationServices {
public:
    virtual ~LocationServices() = default;
    // Reads a string value of kRegistryKey (the key is created when missing); false when the
    // value does not exist.
    virtual bool readRegistryString(const char* valueName, std::string& value) = 0;
    // Shows text with an OK button, or OK and Cancel; true for OK.
    virtual bool prompt(const char* text, const char* caption, bool withCancel) = 0;
    // Ends the process with the exit code (exit handlers run).
    [[noreturn]] virtual void exitProcess(int exitCode) = 0;
    virtual void registerExitHandler(void (*handler)()) = 0;
    // The block device an absolute path lies on ("/dev/sr0"), or empty when it is not on one
    // (network and memory file systems): such archives record nothing and lock nothing.
    virtual std::string mediaDeviceOf(const std::string& absolutePath) = 0;
    // Locks (true) or unlocks the eject mechanism of the device; false for fixed media and on
    // failure (both traced).
    virtual bool lockMedia(const std::string& device, bool lock) = 0;
    // The data folder given on the command line or in the environment, else empty.
    virtual std::string dataDirectoryOverride() = 0;
    // The bundled demo game's folder used when nothing is installed, else empty.
    virtual std::string bundledDataDirectory() = 0;
};

// The services locateArchives, openArchiveLocked and the exit handler use until replaced.
void setLocationServices(LocationServices* services);
LocationServices* locationServices();

// Finds the install folder (the override, else "InstallFolder", else the bundled demo), makes it
// the current directory and opens "system", "sound2" and "data" from it or from the disc
// ("CDROM"), prompting for the disc. On return all three are mounted, or the process has ended
// (exit code 1) after the not-installed prompt or a cancelled insert-disc prompt.
void locateArchives();

// Opens an archive file and locks the media it lies on; null when it cannot be opened.
lmfARCHIVE* openArchiveLocked(const char* path);
// The device recorded for an archive opened by openArchiveLocked (empty when none).
std::string archiveMediaDevice(const lmfARCHIVE* archive);

// Locks or unlocks media removal on the device; true on success.
bool lockMediaDrive(const std::string& device, bool lock);
// The number of open archives holding a lock on each device.
const std::map<std::string, int>& mediaLockCounts();
// Exit handler: unlocks every device with a non-zero count once and zeroes the counts.
void unlockDrivesAtExit();
// Forgets the counts and the exit-handler registration (tests).
void mediaLockReset();
