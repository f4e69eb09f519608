// The translators' catalogues read from the command line's .po files and folders, and their
// entries sorted by the script and string their contexts name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/gametext/catalogue.h"
#include "tools/gametext/sources.h"

struct LoadedCatalogue {
    std::string path;
    std::unique_ptr<PoCatalogue> catalogue;
};

// Every catalogue the arguments name (.po files, or folders of them), read completely. False with
// the first that cannot be read: its path, and its line and column when the text is at fault.
bool readCatalogues(const std::vector<std::string>& arguments, std::vector<LoadedCatalogue>& catalogues,
                    ImportProblem& problem);

using TranslationTable = std::map<const GameScript*, std::map<uint32_t, Translation>>;

// The entries by script and string index. An entry whose context names no script of the game, or
// a string given before, is left out with a warning.
TranslationTable translationsByScript(const GameInput& game, const std::vector<LoadedCatalogue>& catalogues,
                                      std::vector<ImportProblem>& warnings);
