// The archive table and the search of data files across it.
#include "res/resource.h"

#include "res/fatal.h"

namespace {

// One archive per ArchiveSlot, null when empty; lookups go in slot order, so an earlier slot's
// member hides a later one of the same name.
std::array<lmfARCHIVE*, kArchiveCount> archiveTable = {};

}  // namespace

void mountArchive(ArchiveSlot slot, lmfARCHIVE* archive) {
    lmfARCHIVE*& entry = archiveTable[static_cast<size_t>(slot)];
    // The table owns each mounted archive: remounting the same one keeps it open, while replacing
    // a different one closes the old one first.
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
    for (size_t slot = 0; slot < archiveTable.size(); ++slot) {
        lmfARCHIVE* archive = archiveTable[slot];
        if (!archive || !lmfArchiveHasMember(archive, name)) continue;
        // Decoding starts here (an LZE member's header is read at once).
        const FatalNote note("while reading \"" + std::string(name) + "\" from " + kArchiveNames[slot] + ".bin");
        return lmfArchiveOpenMember(archive, name, kStreamWindowSize);
    }
    // Reached when no archive reports a usable member; the note carries the reason when a
    // directory lists the name anyway.
    const FatalNote note(missingResourceReason(name));
    fatalError("%s を開く事ができませんでした", name);
    return nullptr;
}

std::string resourceNoteText(const char* name) {
    std::string text = "while reading \"" + std::string(name) + "\"";
    for (size_t slot = 0; slot < archiveTable.size(); ++slot) {
        // Names the first archive whose directory lists the member.
        if (archiveTable[slot] && lmfArchiveFind(archiveTable[slot], name) >= 0)
            return text + " from " + kArchiveNames[slot] + ".bin";
    }
    return text;
}

std::string missingResourceReason(const char* name) {
    for (size_t slot = 0; slot < archiveTable.size(); ++slot) {
        lmfARCHIVE* archive = archiveTable[slot];
        const int32_t index = archive ? lmfArchiveFind(archive, name) : -1;
        if (index < 0) continue;
        const std::string file = std::string(kArchiveNames[slot]) + ".bin";
        MemberHeader header;
        // An unreadable header means the directory points past the end of the archive file.
        if (!lmfArchiveReadMemberHeader(archive, index, header))
            return file + " is truncated: its directory lists \"" + name + "\" past the end of the file";
        // Both lengths zero marks an entry that is listed but holds no content.
        if (header.storedLength == 0 && header.secondLength == 0)
            return file + " lists \"" + name + "\" without content";
    }
    // Empty when no archive lists the name or every listed entry looks sound.
    return {};
}
