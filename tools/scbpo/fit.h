// Whether translations fit the message window: the script with its translations laid out as the
// game lays it out, each statement that no longer fits named by its catalogue's file and line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/gametext/catalogue.h"

struct FitFinding {
    std::string poPath;
    int32_t line = 0;
    std::string kind;     // as vnlint names it: pages, line-width, ruby, choice-width, ...; not-gbk
    std::string message;  // UTF-8
};

// latinWordWrap: the story data's word wrap, so that the check lays lines out as the game will.
std::vector<FitFinding> checkFit(const GameScript& script, const std::map<uint32_t, Translation>& translations,
                                 const std::vector<std::string>& speakers, bool latinWordWrap = false);
