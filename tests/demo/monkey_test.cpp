// Random play of the demo: vnplayer --monkey drives the game with random input from a seed and
// checks itself (no fatal error or hang, save files read back whole, memory bounded).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

struct MonkeyRun {
    ProgramResult result;
    std::string line(const std::string& start) const {
        const size_t at = result.out.find(start);
        if (at == std::string::npos) return {};
        return result.out.substr(at, result.out.find('\n', at) - at);
    }
};

MonkeyRun playMonkey(const fs::path& dir, uint32_t seed, int32_t frames) {
    const fs::path saves = dir / ("saves" + std::to_string(seed));
    fs::remove_all(saves);
    fs::create_directories(saves);
    MonkeyRun run;
    run.result = runProgram("vnplayer",
                            {"--monkey", std::to_string(seed), "--frames", std::to_string(frames), "--data", VN_DEMO_DIR,
                             "--save-dir", saves.string()},
                            dir);
    return run;
}

class MonkeySeed : public ::testing::TestWithParam<uint32_t> {};

// A few seeds long enough to go through the story and the menus many times (about 40 s each on a
// busy machine), each with restarts after frame 10000, so that the memory check runs.
TEST_P(MonkeySeed, PlaysWithEveryCheckHolding) {
    ScratchDir dir{"monkey"};
    const MonkeyRun run = playMonkey(dir.path(), GetParam(), 40000);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    EXPECT_NE(run.result.out.find("monkey: ok\n"), std::string::npos) << run.result.out;
    const std::string screens = run.line("monkey: screens reached: ");
    for (const char* screen : {"title", "story", "choice", "load", "backlog", "gallery", "extras"})
        EXPECT_NE(screens.find(screen), std::string::npos) << screen << " in " << screens;
    EXPECT_FALSE(run.line("monkey: memory between runs after frame 10000").empty()) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeySeed, ::testing::Values(1u, 2u, 3u));

TEST(Monkey, TheSeedDecidesTheRun) {
    ScratchDir dir{"monkey-seed"};
    const MonkeyRun first = playMonkey(dir.path(), 11, 3000);
    const MonkeyRun again = playMonkey(dir.path(), 11, 3000);
    const MonkeyRun other = playMonkey(dir.path(), 12, 3000);
    for (const MonkeyRun* run : {&first, &again, &other}) ASSERT_EQ(run->result.exitCode, 0) << run->result.err;
    const std::string events = "monkey: seed ";
    EXPECT_FALSE(first.line(events).empty());
    EXPECT_EQ(first.line(events), again.line(events)) << "the same events, frame for frame";
    EXPECT_EQ(first.line("monkey: screens reached"), again.line("monkey: screens reached"));
    EXPECT_NE(first.line(events).substr(first.line(events).find("digest")),
              other.line(events).substr(other.line(events).find("digest")));
}

}  // namespace
