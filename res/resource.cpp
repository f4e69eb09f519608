// The archive table and the search of data files across it.
#include "res/resource.h"

#include "res/fatal.h"

namespace {

std::array<lmfARCHIVE*, kArchiveCount> archiveTable = {};

}  // namespace

void mountArchive(ArchiveSlot slot, lmfARCHIVE* archive) {
    lmfARCHIVE*& entry = archiveTable[static_cast<size_t>(slot)];
    if (entry && entry != archive) lmfArchiveClose(entry);
    entry = archive;
}

lmfARCHIVE* mountedArchive(ArchiveSlot slot) { return archiveTable[static_cast<size_t>(slot)]; }

void closeArchives() {
    for (lmfARCHIVE*& entry : archiveTable) {
        if (entry) lmfArchiveClose(entry);
        entry = nullptr;
    }
}

bool resourceExists(const char* name) {
    for (lmfARCHIVE* archive : archiveTable) {
        if (archive && lmfArchiveHasMember(archive, name)) return true;
    }
    return false;
}

lmfSTREAM* openResource(const char* name) {
    for (lmfARCHIVE* archive : archiveTable) {
        if (archive && lmfArchiveHasMember(archive, name)) return lmfArchiveOpenMember(archive, name, kStreamWindowSize);
    }
    fatalError("%s を開く事ができませんでした", name);
    return nullptr;
}
