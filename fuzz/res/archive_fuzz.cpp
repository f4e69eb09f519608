// Fuzz target: open an archive from arbitrary bytes, look names up, read every member through the
// game's reader and strictly (as the tools do), and read one member after its archive was closed.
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
    StreamRef kept;  // read again after the archive is closed
    DirectoryWalker walker(archive->directory);
    DirectoryRecord record;
    int members = 0;
    while (walker.next(record) && members++ < 64) {
        const std::string name = nameFromKey(record.key);
        lmfArchiveFind(archive, name.c_str());
        lmfArchiveHasMember(archive, name.c_str());
        longNameForKey(archive, record.key);
        size_t strictBytes = 0;
        std::string error;
        readMemberStrict(archive, record.index, [&](const uint8_t*, size_t count) {
            strictBytes += count;
            return strictBytes < (1u << 20);
        }, error);
        StreamRef member(lmfArchiveOpenMemberAt(archive, record.index, 4096, name.c_str()));
        if (!member) continue;
        int reads = 0;
        while (lmfStreamRead(member.get(), chunk, sizeof chunk) > 0 && ++reads < 256) {
        }
        if (!kept && record.kind != RecordKind::Copy) {
            kept = member;
            lmfStreamSeek(kept.get(), 0);
        }
    }
    for (const char* name : {"a.png", "verylongname_for_the_map.ogg", "longinfo.$$$", "   ", ""}) {
        if (lmfArchiveHasMember(archive, name)) {
            StreamRef member(lmfArchiveOpenMember(archive, name, 4096));
            if (member) lmfStreamRead(member.get(), chunk, sizeof chunk);
        }
    }
    lmfArchiveClose(archive);
    if (kept) {
        int reads = 0;
        while (lmfStreamRead(kept.get(), chunk, sizeof chunk) > 0 && ++reads < 256) {
        }
    }
    return 0;
}
