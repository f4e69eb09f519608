// Fuzz target: open an archive from arbitrary bytes, look names up, and read every member.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "res/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    StreamRef file(lmfStreamOpenMemory(data, static_cast<int32_t>(size)));
    lmfARCHIVE* archive = lmfArchiveOpen(file.get());
    if (!archive) return 0;
    uint8_t chunk[4096];
    DirectoryWalker walker(archive->directory);
    DirectoryRecord record;
    int members = 0;
    while (walker.next(record) && members++ < 64) {
        const std::string name = nameFromKey(record.key);
        lmfArchiveFind(archive, name.c_str());
        lmfArchiveHasMember(archive, name.c_str());
        StreamRef member(lmfArchiveOpenMemberAt(archive, record.index, 4096, name.c_str()));
        if (!member) continue;
        int reads = 0;
        while (lmfStreamRead(member.get(), chunk, sizeof chunk) > 0 && ++reads < 256) {
        }
    }
    for (const char* name : {"a.png", "verylongname_for_the_map.ogg", "longinfo.$$$", "   ", ""}) {
        if (lmfArchiveHasMember(archive, name)) {
            StreamRef member(lmfArchiveOpenMember(archive, name, 4096));
            if (member) lmfStreamRead(member.get(), chunk, sizeof chunk);
        }
    }
    lmfArchiveClose(archive);
    return 0;
}
