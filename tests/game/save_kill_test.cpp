// The game's own files killed half-way: a child writes system.sav, two slots and vnplayer.ini as
// the game does and is killed with SIGKILL at moments drawn from a seed; each file must be the
// one written before (old) or the one being written (new), whole. VN_KILL_COUNT and VN_KILL_SEED
// set the number of kills and the seed (support/kill_campaign.h).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "game/player_settings.h"
#include "game/save_slot.h"
#include "res/lze.h"
#include "story_fixture.h"
#include "support/kill_campaign.h"

using killtest::FileState;

namespace {

constexpr int kSuiteKills = 40;

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SaveKill : public StoryTest {
protected:
    // Every file the game writes, at one generation: 1 the old files, 2 the new ones.
    void writeGeneration(int32_t generation) {
        persistentData().flags[0] = generation;
        writeSystemFile();
        resetRunState();
        GameState& state = gameState();
        state.globals.assign(3000, generation);
        copyName(state.slots[0].name, "3n");
        state.slots[0].resumePosition = 100 + generation;
        for (int32_t slot = 0; slot < 2; ++slot) writeSaveSlot(slot);
        playerSettings().selfVoicing = generation == 2;
        writePlayerSettings();
    }
    std::vector<std::filesystem::path> files() const {
        return {saves / "system.sav", saves / slotFileName(0), saves / slotFileName(1), saves / kPlayerSettingsFileName};
    }
    std::vector<std::vector<uint8_t>> contents() const {
        std::vector<std::vector<uint8_t>> found;
        for (const std::filesystem::path& path : files()) found.push_back(readBytes(path));
        return found;
    }
};

TEST_F(SaveKill, KilledGameLeavesEverySaveFileOldOrNew) {
    writeGeneration(2);
    const std::vector<std::vector<uint8_t>> fresh = contents();
    writeGeneration(1);
    const std::vector<std::vector<uint8_t>> old = contents();
    for (size_t i = 0; i < old.size(); ++i) ASSERT_NE(old[i], fresh[i]) << files()[i];
    // What the old files decode to, so that "old" means a whole file, not just equal bytes.
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(lzeDecodeStrict(old[0], decoded).ok());
    ASSERT_TRUE(lzeDecodeStrict(old[1], decoded).ok());

    killtest::KillTarget target;
    target.label = "game save files";
    target.folder = saves.path();
    target.childBody = [&] { writeGeneration(2); };
    target.reset = [&] {
        for (size_t i = 0; i < old.size(); ++i) {
            killtest::removeTemporariesOf(files()[i]);
            std::ofstream(files()[i], std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(old[i].data()), static_cast<std::streamsize>(old[i].size()));
        }
    };
    target.inspect = [&] {
        std::vector<FileState> states;
        const std::vector<std::vector<uint8_t>> found = contents();
        for (size_t i = 0; i < found.size(); ++i)
            states.push_back(found[i] == old[i] ? FileState::Old : found[i] == fresh[i] ? FileState::New : FileState::Other);
        return states;
    };
    target.leftUnfinished = [&] {
        for (const std::filesystem::path& path : files())
            if (!killtest::temporariesOf(path).empty()) return true;
        // The first file new and the last old: the kill came between two of them.
        const std::vector<std::vector<uint8_t>> found = contents();
        return found.front() == fresh.front() && found.back() == old.back();
    };
    const killtest::KillFigures figures =
        killtest::killRepeatedly(target, killtest::killCount(kSuiteKills), killtest::killSeed());
    EXPECT_EQ(figures.other, 0) << "a kill left a save file that is neither the old one nor the new one";
    EXPECT_GT(figures.kills, 0) << "every run ended before its kill";
    EXPECT_GT(figures.unfinished, 0) << "no kill landed while the files were being written";
}

}  // namespace
