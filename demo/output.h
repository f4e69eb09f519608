// Where make_demo's files go: the output folder, each archive's list of members in the order
// they were made, and the fonts of the game's face for captions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/draw.h"

struct GameFont;

// The folder every made file goes into; set once before anything is made.
void setOutputFolder(const std::filesystem::path& folder);
const std::filesystem::path& outputFolder();

// Writes the file into the output folder and lists it for the archive ("system", "sound2" or
// "data") with its arctool mode. A file that cannot be written ends the program.
void member(const std::string& archive, const std::string& file, const std::string& mode, const std::vector<uint8_t>& bytes);
// The canvas as the member name + ".png" (an RGB picture when every pixel is opaque).
void png(const std::string& archive, const std::string& name, const Canvas& canvas, const std::string& mode = "stored");
// A picture kept as a colour picture and an "@" mask.
void maskedPng(const std::string& archive, const std::string& name, const Canvas& canvas);
// The set's name with a two-digit index: ("menu_", 3) is "menu_03".
std::string setName(const std::string& set, int32_t index);
// Writes "ARCHIVE.list" for every archive: one "FILE=MODE" a line, as arctool takes them.
void writeMemberLists();

// A font of the game's face at the pixel height, made on first use.
GameFont* font(int32_t height);
void releaseFonts();
