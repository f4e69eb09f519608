// The one export of the Lumenfold_patch shared object.
#include <cstdint>

#include "tools/patch/patch.h"

extern "C" __attribute__((visibility("default"))) int32_t Lumenfold_patch(const char* archivePath,
                                                                          const char* filePath) {
    return patchArchiveMember(archivePath, filePath, utilityPatchServices());
}
