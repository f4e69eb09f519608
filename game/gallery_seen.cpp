// Registration of shown pictures in the CG gallery's seen table.
#include "game/gallery_seen.h"


#include <cctype>
#include <string>

#include "game/gallery_names.h"
#include "res/ascii_case.h"

uint32_t galleryNameHash(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; *p; ++p) {
        const int32_t c = static_cast<signed char>(*p);
        h = (static_cast<uint32_t>(c) + ~h) * 0x1010844Bu;
    }
    return h;
}

int32_t registerGalleryImage(const char* name) {
    if (gameState().galleryRegistrationOff) return -1;
    static const auto hashes = [] {
        std::array<std::array<uint32_t, kGalleryColumns>, kGalleryRows> table{};
        for (int row = 0; row < kGalleryRows; ++row)
            for (int column = 0; column < kGalleryColumns; ++column)
                if (const char* cell = kGalleryNames[static_cast<size_t>(row)][static_cast<size_t>(column)])
                    table[static_cast<size_t>(row)][static_cast<size_t>(column)] = galleryNameHash(cell);
        return table;
    }();
    // The table's names are lower case: hashing the lower-cased name lets a name written in
    // another case match its cell, as the case-blind comparison intends.
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const uint32_t hash = galleryNameHash(lower.c_str());
    for (int row = 0; row < kGalleryRows; ++row) {
        for (int column = 0; column < kGalleryColumns; ++column) {
            const char* cell = kGalleryNames[static_cast<size_t>(row)][static_cast<size_t>(column)];
            if (!cell) break;
            if (hashes[static_cast<size_t>(row)][static_cast<size_t>(column)] == hash && equalNoCase(cell, name)) {
                persistentData().gallerySeen[static_cast<size_t>(row)][static_cast<size_t>(column)] = 1;
                return row * kGalleryColumns + column;
            }
        }
    }
    return -1;
}
