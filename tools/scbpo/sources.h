// Where the game's scripts come from: the archives of a data folder, a folder of .scb scripts,
// or an unpacker working folder (SCB_dir beside TEXT_dir); the speaker names from the story data.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/scbpo/catalogue.h"

struct GameInput {
    std::vector<GameScript> scripts;   // sorted by name
    std::vector<std::string> speakers; // GBK
    bool latinWordWrap = false;        // the story data's word wrap, for the fit check
    std::vector<std::string> problems; // members or files that could not be read
};

// Reads every script of the input. storyFile, when given, replaces the input's own story data.
// False with a reason when the input is none of the three kinds.
bool gatherGame(const std::filesystem::path& input, const std::string& storyFile, GameInput& game, std::string& error);

// The script a catalogue's context names: the same name, or the same script under the other form
// of its name (an unpacker member file "scb1n.scb" is the game's "1n.scb").
const GameScript* findScript(const GameInput& game, const std::string& name);

bool readWholeFile(const std::filesystem::path& path, std::string& bytes);
