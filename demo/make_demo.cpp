// make_demo OUTDIR: draws the demo game's pictures, makes its sounds, animations and movie, and
// writes them into OUTDIR with the lists of members for each archive ("system.list",
// "sound2.list", "data.list": one "FILE=MODE" a line, as arctool takes them). The movie "all.mpg"
// goes beside the lists. Everything is made from fixed numbers: the same bytes on every run. Each
// asset family is made in its own file (demo/asset_families.h).
#include <cstdio>
#include <filesystem>

#include "demo/asset_families.h"
#include "demo/output.h"
#include "platform/backend.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo OUTDIR [--no-movie]\n");
        return 2;
    }
    setOutputFolder(argv[1]);
    // The headless back end brings the system's text rasteriser for the captions, without a window.
    platformStart("headless");
    std::error_code error;
    std::filesystem::create_directories(outputFolder(), error);
    storyPictures();
    particlePictures();
    messageWindow();
    titlePictures();
    menuPictures();
    configurationPictures();
    backlogPictures();
    dialogPictures();
    saveLoadPictures();
    galleryPictures();
    animations();
    sounds();
    if (argc == 2) movie();
    releaseFonts();
    writeMemberLists();
    return 0;
}
