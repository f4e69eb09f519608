// Test helper: a story made in the test (scripts assembled from listings, pictures and sounds made
// in code) mounted as the archive table, with mainScreen and the virtual clock for running it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/engine.h"
#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/system_file.h"
#include "gfx/png_writer.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "res/archive_writer.h"
#include "res/resource.h"
#include "sound/channels.h"
#include "sound/media.h"
#include "support/run_program.h"
#include "tools/scbtool/listing.h"

// Script bytes from a listing; fails the test on an assembly error.
inline std::vector<uint8_t> assemble(const std::string& listing) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(assembleScript(listing, file, error)) << error << "\n" << listing;
    return file;
}

// An opaque PNG of one colour.
inline std::vector<uint8_t> solidPng(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.colourType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < width * height; ++i) picture.rows.insert(picture.rows.end(), {red, green, blue});
    return encodePng(picture);
}

// Members every story needs: the variable counts of "global", the sub script, the interface sounds.
inline std::map<std::string, std::vector<uint8_t>> baseStory(int globals = 4) {
    std::map<std::string, std::vector<uint8_t>> members;
    members["global.scb"] = assemble(".locals " + std::to_string(globals) + "\n END_SCRIPT\n");
    members["sub.scb"] = assemble("END_SCRIPT\n");
    const std::vector<uint8_t> click = makePcmWave(std::vector<int16_t>(441, 0), 1, 44100);
    for (const char* name : {"sys_cancel.wav", "sys_click.wav", "sys_over.wav"}) members[name] = click;
    return members;
}

// Builds one archive of the members (all in "system").
inline std::vector<uint8_t> buildStoryArchive(const std::map<std::string, std::vector<uint8_t>>& members) {
    std::vector<ArchiveMemberInput> inputs;
    for (const auto& [name, data] : members) inputs.push_back({name, data, EncodeMode::Stored});
    std::vector<uint8_t> archive;
    std::string error;
    ArchiveBuildOptions options;
    options.version = 2;
    EXPECT_TRUE(buildArchive(inputs, options, archive, error)) << error;
    return archive;
}

// Writes a data folder with system.bin holding the members and empty-ish sound2.bin and data.bin.
inline void writeDataFolder(const std::filesystem::path& folder, const std::map<std::string, std::vector<uint8_t>>& members) {
    std::filesystem::create_directories(folder);
    writeFile((folder / "system.bin").string(), buildStoryArchive(members));
    const std::map<std::string, std::vector<uint8_t>> filler = {{"readme.txt", {'x'}}};
    writeFile((folder / "sound2.bin").string(), buildStoryArchive(filler));
    writeFile((folder / "data.bin").string(), buildStoryArchive(filler));
}

class StoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        threadContextReset();
        messageQueueReset();
        clockSetVirtual(true, 1000000);
        mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
        persistentData() = PersistentData{};
        readTextRecord().clear();
        resetRunState();
        clearPendingSnapshot();
        clearChoiceHistory();
        setSaveDirectory(saves.path().string());
    }

    void TearDown() override {
        if (soundStarted) SoundTerm();
        resetRunState();
        lmfScreenRemoveAll(mainScreen);
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
        closeArchives();
        threadContextReset();
        messageQueueReset();
        clockSetVirtual(false);
    }

    // Mounts the members as the "system" archive (the other two hold nothing the game asks for).
    void mount(const std::map<std::string, std::vector<uint8_t>>& members) {
        archiveBytes = buildStoryArchive(members);
        lmfSTREAM* stream = lmfStreamOpenMemory(archiveBytes.data(), static_cast<int32_t>(archiveBytes.size()));
        mountArchive(ArchiveSlot::System, lmfArchiveOpen(stream));
        lmfStreamRelease(stream);
    }
    void startSound() {
        SoundInit();
        soundStarted = true;
    }

    Engine engine;  // each test plays on its own
    ScratchDir saves{"game-saves"};
    std::vector<uint8_t> archiveBytes;
    bool soundStarted = false;
};
