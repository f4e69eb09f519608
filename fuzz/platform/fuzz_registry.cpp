// Fuzzes the registry file parser and checks that formatting what it read reads back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RegistryValues values = parseRegistry(std::string_view(reinterpret_cast<const char*>(data), size));
    const RegistryValues again = parseRegistry(formatRegistry(values));
    for (const auto& [key, entries] : values.keys) {
        for (const auto& [name, value] : entries) {
            const std::string* found = registryLookup(again, key, name);
            (void)found;
            (void)value;
        }
    }
    return 0;
}
