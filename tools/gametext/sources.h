// Where the game's scripts come from: the archives of a data folder, a folder of .scb scripts,
// or an unpacker working folder (SCB_dir beside TEXT_dir); with them the story data (the speaker
// names) and the width of the choice box picture. scbpo and vnlint read their inputs here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "res/replace_file.h"  // readWholeFile
#include "tools/gametext/catalogue.h"

// A member or file that could not be read, and why.
struct GameProblem {
    std::string path;
    std::string message;
};

struct GameInput {
    std::vector<GameScript> scripts;   // sorted by name once gathered
    std::string storyText;             // the story data member (UTF-8), empty when none
    std::vector<std::string> speakers; // GBK, from storyText (gatherGame)
    bool latinWordWrap = false;        // the story data's word wrap, for the fit check
    int32_t choiceBoxWidth = 0;        // the choice box picture's width, 0 when the input has none
    std::vector<GameProblem> problems;
};

inline constexpr const char* kChoiceBoxPicture = "select_01.png";

// Reads every script of the input. storyFile, when given, replaces the input's own story data.
// False with a reason when the input is none of the three kinds.
bool gatherGame(const std::filesystem::path& input, const std::string& storyFile, GameInput& game, std::string& error);

// The pieces gatherGame is made of, for inputs of other shapes.
bool hasGameArchives(const std::filesystem::path& folder);
// The scripts, story data and choice box of the archives, a member of an earlier archive of the
// game's search order hiding the same member of a later one.
void readGameArchives(const std::filesystem::path& folder, GameInput& game);
// The story data and choice box beside scripts in a folder, under their member names or the
// names unpacker gives their files.
void readFolderExtras(const std::filesystem::path& folder, GameInput& game);
// One script file; a problem when it cannot be read.
void readScriptFile(const std::filesystem::path& path, GameInput& game);
// The .scb files of a folder (the names, sorted).
std::vector<std::string> scriptNamesIn(const std::filesystem::path& folder);
bool isScriptName(const std::string& name);
// Sorts the scripts by name and reads the speaker names from the story data.
void finishGame(GameInput& game);

// The script a catalogue's context names: the same name, or the same script under the other form
// of its name (an unpacker member file "scb1n.scb" is the game's "1n.scb").
const GameScript* findScript(const GameInput& game, const std::string& name);
