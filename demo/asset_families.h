// The asset families make_demo makes, in the order main calls them (the order of the members in
// each archive's list). Each writes its members through demo/output.h.
#pragma once

void storyPictures();      // backgrounds, characters, event pictures, thumbnails, lantern frames
void particlePictures();   // snow, cherry blossom, rain, sparkle
void messageWindow();      // the message window, its buttons, the choice boxes
void titlePictures();      // the title menu, the opening sequence, the cursor
void menuPictures();       // the in-game menu
void configurationPictures();
void backlogPictures();
void dialogPictures();     // the confirmation dialog
void saveLoadPictures();
void galleryPictures();    // the CG gallery, the music room, the recollection room, the extra scenarios
void animations();
void sounds();
void movie();              // "all.mpg" beside the lists
