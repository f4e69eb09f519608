// loadImage: a picture and its optional "@" mask by member name from the archives.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "gfx/loaders.h"
#include "res/fatal.h"
#include "res/resource.h"

namespace {
// Longest name loadImage can build: the formatted name is cut to 127 characters and its
// terminator.
constexpr int kNameCapacity = 128;
PictureLoadObserver observer = nullptr;
}  // namespace

void setPictureLoadObserver(PictureLoadObserver newObserver) { observer = newObserver; }

lmfIMAGE_PNG* loadImage(const char* format, ...) {
    char name[kNameCapacity];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(name, sizeof name, format, arguments);
    va_end(arguments);
    std::string base(name);
    // Cuts at the first '.' or keeps the whole name when there is none, so "title.bmp" and "title"
    // both give "title", the picture "title.png" and the mask "title@.png".
    base = base.substr(0, base.find('.'));
    const std::string picturePath = base + ".png";
    // The observer is told the name before the existence check, so it also hears names of pictures
    // that are missing.
    if (observer) observer(base.c_str());
    if (!resourceExists(picturePath.c_str())) return nullptr;
    StreamRef picture(openResource(picturePath.c_str()));
    if (!picture) return nullptr;
    const std::string maskPath = base + "@.png";
    if (resourceExists(maskPath.c_str())) {
        StreamRef mask(openResource(maskPath.c_str()));
        // The note lives until the return, so it spans the decode call that follows.
        const FatalNote note(resourceNoteText(picturePath.c_str()) + " or its mask \"" + maskPath + "\"");
        return lmfImageCreatePngMasked(picture.get(), mask.get());
    }
    const FatalNote note(resourceNoteText(picturePath.c_str()));
    return lmfImageCreatePng(picture.get());
}
