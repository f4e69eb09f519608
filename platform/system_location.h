// The data-location services over the real system: the registry file, message boxes, the
// process exit, /proc/self/mountinfo and the tray lock.
#pragma once

#include <string>

#include "res/location.h"

class SystemLocationServices : public LocationServices {
public:
    bool readRegistryString(const char* valueName, std::string& value) override;
    bool prompt(const char* text, const char* caption, bool withCancel) override;
    [[noreturn]] void exitProcess(int exitCode) override;
    void registerExitHandler(void (*handler)()) override;
    std::string mediaDeviceOf(const std::string& absolutePath) override;
    bool lockMedia(const std::string& device, bool lock) override;
    // --data DIR when given, else $VNPLAYER_DATA.
    std::string dataDirectoryOverride() override;
    std::string bundledDataDirectory() override;

    void setCommandLineDataDirectory(std::string directory) { commandLineData_ = std::move(directory); }
    void setBundledDataDirectory(std::string directory) { bundledData_ = std::move(directory); }
    // The registry file used (default registryFilePath()).
    void setRegistryFile(std::string file) { registryFile_ = std::move(file); }

private:
    std::string commandLineData_;
    std::string bundledData_;
    std::string registryFile_;
};

// The process's services, installed with setLocationServices by installSystemLocationServices.
SystemLocationServices& systemLocationServices();
void installSystemLocationServices();
