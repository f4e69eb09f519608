// Fuzzes the mountinfo parser and the device lookup over what it parsed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media_lock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<MountEntry> mounts = parseMountInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string device = blockDeviceFor(mounts, "/media/cdrom/data.bin");
    if (!device.empty() && device.compare(0, 5, "/dev/") != 0) __builtin_trap();
    return 0;
}
