// SystemLocationServices: what locateArchives asks of the operating system.
#include "platform/system_location.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/media_lock.h"
#include "platform/message_box.h"
#include "platform/registry.h"

bool SystemLocationServices::readRegistryString(const char* valueName, std::string& value) {
    // An empty registryFile_ means setRegistryFile was never given a file, so the default from
    // registryFilePath() is used on each call.
    const std::string file = registryFile_.empty() ? registryFilePath() : registryFile_;
    // The key is created before every read, so the read always runs against a key that exists,
    // even on a first run; the result is whatever registryReadString reports.
    registryCreateKey(file, kRegistryKey);
    return registryReadString(file, kRegistryKey, valueName, value);
}

bool SystemLocationServices::prompt(const char* text, const char* caption, bool withCancel) {
    // Only an OK answer gives true; Cancel, or any other result messageBox returns, gives false.
    return messageBox(nullptr, text, caption, withCancel ? win::MB_OKCANCEL : win::MB_OK) == win::IDOK;
}

void SystemLocationServices::exitProcess(int exitCode) { std::exit(exitCode); }

// Both exits: the normal one and the quick one that ends a fatal error.
void SystemLocationServices::registerExitHandler(void (*handler)()) {
    std::atexit(handler);
    std::at_quick_exit(handler);
}

std::string SystemLocationServices::mediaDeviceOf(const std::string& absolutePath) {
    // The whole mount table is read into one string for parseMountInfo; if it cannot be opened,
    // the answer is an empty device name.
    std::ifstream input("/proc/self/mountinfo");
    if (!input) return std::string();
    std::ostringstream text;
    text << input.rdbuf();
    return blockDeviceFor(parseMountInfo(text.str()), absolutePath);
}

bool SystemLocationServices::lockMedia(const std::string& device, bool lock) { return lockRemovableMedia(device, lock); }

std::string SystemLocationServices::dataDirectoryOverride() {
    // A folder given on the command line wins over the environment variable.
    if (!commandLineData_.empty()) return commandLineData_;
    const char* environment = std::getenv("VNPLAYER_DATA");
    // An unset or empty variable gives an empty string, which means no override.
    if (!environment || !*environment) return std::string();
    // A relative folder is taken from the directory the program started in.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(environment, error);
    // When the path cannot be made absolute, the variable's text is returned as it stands.
    return error ? std::string(environment) : absolute.string();
}

std::string SystemLocationServices::bundledDataDirectory() { return bundledData_; }

SystemLocationServices& systemLocationServices() {
    // A function-local static gives one instance, made on first call.
    // installSystemLocationServices passes its address on, so setters called through
    // systemLocationServices() act on the installed services.
    static SystemLocationServices services;
    return services;
}

void installSystemLocationServices() { setLocationServices(&systemLocationServices()); }
