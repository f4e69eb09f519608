// Reading the translators' catalogues and sorting their entries by script.
#include "tools/gametext/translations.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

// Works in two passes: the arguments are first expanded into a list of paths, then each path is
// read and parsed in that order. It stops at the first failure, and catalogues loaded before that
// failure stay in the vector.
bool readCatalogues(const std::vector<std::string>& arguments, std::vector<LoadedCatalogue>& catalogues,
                    ImportProblem& problem) {
    std::vector<fs::path> paths;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // An argument that is not a directory, or whose status cannot be read, is taken as a file
        // path as it stands, so a missing path is reported later as "cannot be read".
        if (!fs::is_directory(argument, error)) {
            paths.emplace_back(argument);
            continue;
        }
        std::vector<fs::path> inFolder;
        // The shared error code ends the listing at the first failed step, whether that is the
        // iterator or is_regular_file, and keeps the files found so far.
        for (fs::directory_iterator it(argument, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".po" && it->is_regular_file(error)) inFolder.push_back(it->path());
        // Sorting makes the load order independent of the listing order, and that order decides
        // which of two duplicate entries is kept.
        std::sort(inFolder.begin(), inFolder.end());
        if (inFolder.empty()) {
            problem = {argument, 0, 0, "holds no .po file"};
            return false;
        }
        paths.insert(paths.end(), inFolder.begin(), inFolder.end());
    }
    for (const fs::path& path : paths) {
        std::string text;
        if (!readWholeFile(path, text)) {
            problem = {path.string(), 0, 0, "cannot be read"};
            return false;
        }
        // The catalogue is held through a pointer, so the entry and catalogue addresses that
        // translationsByScript stores stay valid while the vector grows.
        auto catalogue = std::make_unique<PoCatalogue>();
        PoError error;
        if (!readPo(std::move(text), *catalogue, error)) {
            problem = {path.string(), error.line, error.column, error.message};
            return false;
        }
        catalogues.push_back({path.string(), std::move(catalogue)});
    }
    return true;
}

TranslationTable translationsByScript(const GameInput& game, const std::vector<LoadedCatalogue>& catalogues,
                                      std::vector<ImportProblem>& warnings) {
    TranslationTable table;
    // Names that match no script are cached too, as null, so each name is looked up only once.
    std::map<std::string, const GameScript*> scriptsByName;  // contexts repeat a script's name
    for (const auto& [path, catalogue] : catalogues) {
        for (const PoEntry& entry : catalogue->entries) {
            if (entry.obsolete || entry.isHeader()) continue;
            std::string name;
            uint32_t index = 0;
            const GameScript* script = nullptr;
            if (entry.context && splitContext(*entry.context, name, index)) {
                const auto known = scriptsByName.find(name);
                script = known != scriptsByName.end() ? known->second : scriptsByName[name] = findScript(game, name);
            }
            if (!script) {
                warnings.push_back({path, entry.line, 1, "the context names no script of the input; the entry is left out", false});
                continue;
            }
            // emplace never overwrites, so the first catalogue in load order wins. For example, if
            // a.po and b.po both give the same context, b.po's entry gets the warning below.
            const auto [it, inserted] = table[script].emplace(index, Translation{catalogue.get(), &entry, path});
            if (!inserted) {
                warnings.push_back({path, entry.line, 1,
                                    *entry.context + " was given before, at " + it->second.poPath + ":" +
                                        std::to_string(it->second.entry->line) + "; the entry is left out",
                                    false});
            }
        }
    }
    return table;
}
