// The registry emulation: a text file of keys and string values.
//
//   [Software\Lumenfold\NocturaDVD版]
//   InstallFolder=/games/noctura
//   CDROM=/media/cdrom/
//
// Key and value names compare case-insensitively (ASCII letters), as the registry's do. Lines
// starting with ';' or '#' and lines that are neither a key nor a value are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>

struct RegistryValues {
    // key -> (value name -> data); names keep their spelling, lookups fold case.
    std::map<std::string, std::map<std::string, std::string>> keys;
};

RegistryValues parseRegistry(std::string_view text);
std::string formatRegistry(const RegistryValues& values);
// The value, or nullptr.
const std::string* registryLookup(const RegistryValues& values, std::string_view key, std::string_view name);

// "$XDG_CONFIG_HOME/vnplayer/registry", else "$HOME/.config/vnplayer/registry".
std::string registryFilePath();
// Reads a value from the file; false when the file, the key or the value is missing.
bool registryReadString(const std::string& file, std::string_view key, std::string_view name, std::string& value);
// Creates the key (and the file and its folder) when missing; false when it cannot be written.
bool registryCreateKey(const std::string& file, std::string_view key);
// Sets a value, creating the key; the file is replaced atomically.
bool registryWriteString(const std::string& file, std::string_view key, std::string_view name, std::string_view value);
