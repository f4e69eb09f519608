// Random play: the game driven headless on the virtual clock by random input made from a seed,
// restarted whenever it ends or quits, for a number of frames, with checks as it runs (no fatal
// error, no hang, memory bounded, every save file written reads back whole) and a report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

// The pictures whose loading shows that a screen opened, by name prefix. Save and load share
// their pictures: the save/load screen counts as "save" while the game asked for its save mode.
struct MonkeyScreenPicture {
    const char* prefix;
    const char* screen;
};
inline constexpr MonkeyScreenPicture kMonkeyScreenPictures[] = {
    {"startmenu_", "title"},           {"message_", "story"},          {"configu_", "configuration"},
    {"backlog_", "backlog"},           {"omake_cg_", "gallery"},       {"omake_music_", "music room"},
    {"omake_remin_", "recollection"},  {"omake_scenario_", "extras"},  {"menu_", "in-game menu"},
    {"dialog_", "dialog"},
};
// The screens a run is expected to reach, in report order.
inline constexpr const char* kMonkeyScreens[] = {"title", "story", "choice", "save", "load", "configuration",
                                                 "backlog", "gallery", "music room", "recollection", "extras"};

// The screen a picture name stands for (null when none); saveMode tells the save/load screen's.
const char* monkeyScreenOfPicture(const char* name, bool saveMode);

// The figures of one run.
struct MonkeyReport {
    uint32_t seed = 0;
    int32_t frames = 0;
    int32_t starts = 0;
    uint64_t events = 0;
    uint64_t eventDigest = 0;  // of every event made, in order: equal for equal seeds
    std::vector<std::string> screens;  // reached, in kMonkeyScreens order (others after)
    // Memory after the first run of the game that ended at or after frame 10000, and the most of
    // any later run's; 0 when fewer than two runs ended there (memoryCompared says how many).
    int32_t memoryCompared = 0;
    int64_t heapAtBaselineKb = 0;
    int64_t heapLaterKb = 0;
    int64_t residentAtBaselineKb = 0;  // private resident memory
    int64_t residentLaterKb = 0;
    int64_t peakResidentKb = 0;
    int32_t systemFilesChecked = 0;
    int32_t slotFilesChecked = 0;
    std::vector<std::string> failures;
};

// Runs the game as the command line says (--monkey SEED, --frames N) and prints the report on
// standard output. Returns 0 when every check held, 4 when one failed, -1 when the game did not
// start; a fatal error ends the process as it always does, after a line naming the seed and frame.
int runMonkey(const CommandLine& line);
