// Reading the game's scripts and story data from the three kinds of input.
#include "tools/scbpo/sources.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "text/story_text.h"
#include "res/archive.h"
#include "res/fatal.h"
#include "res/stream.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveFiles[] = {"system.bin", "sound2.bin", "data.bin"};  // the game's search order

// Compares the last four characters without regard to case, so "1N.SCB" is taken as well as
// "1n.scb"; a name shorter than four characters never matches.
bool endsWithScb(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".scb";
}

// Holds the most recent fatal message from the archive code while gatherArchives has keepFatal
// installed as the sink.
std::string lastFatal;
void keepFatal(const char* text) { lastFatal = text; }

// Closes the archive when the handle leaves scope, which covers the continue after a failed open
// and the end of each loop pass.
struct ArchiveHandle {
    lmfARCHIVE* archive = nullptr;
    ~ArchiveHandle() {
        if (archive) lmfArchiveClose(archive);
    }
};

// For the length of the scan, fatal errors of the archive code go into lastFatal and do not end
// the program; afterwards the stderr sink is restored. The order of kArchiveFiles decides which
// copy of a duplicated member is used.
void gatherArchives(const fs::path& folder, GameInput& game, std::string& storyText) {
    setFatalErrorSink(keepFatal);
    setFatalErrorContinue(true);
    std::set<std::string> seen;  // a member found earlier in the search order hides later ones
    for (const char* file : kArchiveFiles) {
        const fs::path path = folder / file;
        if (!fs::exists(path)) continue;
        ArchiveHandle handle;
        // Cleared for each archive, so a message left by an earlier file is not blamed on this
        // one.
        lastFatal.clear();
        if (lmfSTREAM* stream = lmfStreamOpenFile(path.c_str())) {
            handle.archive = lmfArchiveOpen(stream);
            lmfStreamRelease(stream);
        }
        if (!handle.archive) {
            game.problems.push_back(path.string() + ": " + (lastFatal.empty() ? "not an arc3 archive" : lastFatal));
            continue;
        }
        DirectoryWalker walker(handle.archive->directory);
        DirectoryRecord record;
        while (walker.next(record)) {
            const std::string key(record.key);
            const LongNameEntry* longName = handle.archive->hasLongNames ? longNameForKey(handle.archive, key) : nullptr;
            const std::string name = longName ? std::string(longName->longName) : nameFromKey(key);
            // Scripts are recognised by the "scb" prefix of their key, the story data by its
            // resolved name.
            const bool script = key.starts_with("scb");
            const bool story = name == kStoryDataMember;
            // The name is recorded before the read, so a member that fails to read still hides its
            // copies in later archives.
            if (!(script || story) || !seen.insert(name).second) continue;
            std::string bytes, error;
            const bool read = readMemberStrict(
                handle.archive, record.index,
                [&](const uint8_t* data, size_t count) {
                    bytes.append(reinterpret_cast<const char*>(data), count);
                    return true;
                },
                error);
            if (!read) {
                game.problems.push_back(path.string() + ":" + name + ": " + error);
            } else if (story) {
                storyText = bytes;
            } else {
                game.scripts.push_back({name, path.string() + ":" + name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
            }
        }
        // Members walked before the damage are kept, and the archive is still reported.
        if (walker.failed()) game.problems.push_back(path.string() + ": the archive's directory is damaged");
    }
    setFatalErrorContinue(false);
    setFatalErrorSink(fatalErrorToStderr);
}

// A directory error quietly ends the scan with whatever was found. Names without .scb and anything
// that is not a regular file are skipped; the order is left to the sort in gatherGame.
void gatherFolder(const fs::path& folder, GameInput& game) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!endsWithScb(name) || !it->is_regular_file(error)) continue;
        std::string bytes;
        if (!readWholeFile(it->path(), bytes)) {
            game.problems.push_back(it->path().string() + ": cannot be read");
            continue;
        }
        game.scripts.push_back({name, it->path().string(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
}

// The story data of a folder under its member name, or the name unpacker gives its file.
void readFolderStory(const fs::path& folder, std::string& storyText) {
    if (readWholeFile(folder / kStoryDataMember, storyText)) return;
    const std::string key = archiveKey(kStoryDataMember);
    // Leaves storyText empty when neither file can be read, and gatherGame then parses that empty
    // text.
    if (!readWholeFile(folder / (key + "." + key.substr(0, 3)), storyText)) storyText.clear();
}

}  // namespace

// Opens at the end to learn the size from tellg, then rewinds and reads. Returns false if the file
// cannot be opened, its size is unknown, or the read fails hard.
bool readWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<size_t>(in.gcount()));  // a file that shrank meanwhile
    return !in.bad();
}

bool gatherGame(const fs::path& input, const std::string& storyFile, GameInput& game, std::string& error) {
    std::error_code ignored;
    std::string storyText;
    if (!fs::is_directory(input, ignored)) {
        error = input.string() + ": not a folder";
        return false;
    }
    bool archives = false;
    // Any one of the three archive files makes the input an archive folder, even if it also holds
    // .scb files or an SCB_dir.
    for (const char* file : kArchiveFiles) archives = archives || fs::exists(input / file, ignored);
    if (archives) {
        gatherArchives(input, game, storyText);
    } else if (fs::is_directory(input / "SCB_dir", ignored)) {
        // For an unpacker working folder the story data is looked for beside SCB_dir, not inside
        // it.
        readFolderStory(input, storyText);
        gatherFolder(input / "SCB_dir", game);
    } else {
        readFolderStory(input, storyText);
        gatherFolder(input, game);
    }
    // An input is refused only when nothing was found and nothing was reported. A folder whose
    // every script failed to read still returns true, with its problems listed.
    if (game.scripts.empty() && game.problems.empty()) {
        error = input.string() + ": holds no archives, no scripts and no SCB_dir";
        return false;
    }
    // Read after gathering, so the given file replaces whatever story data the input held.
    if (!storyFile.empty() && !readWholeFile(storyFile, storyText)) {
        error = storyFile + ": cannot be read";
        return false;
    }
    const StoryData story = parseStoryData(storyText);
    game.speakers = story.speakers;
    game.latinWordWrap = story.latinWordWrap;
    // Sorted by name, so output and status lines come out in the same order whatever the archive
    // or directory order.
    std::sort(game.scripts.begin(), game.scripts.end(),
              [](const GameScript& a, const GameScript& b) { return a.name < b.name; });
    return true;
}

// Tries the exact name first, then the other form: "scb1n.scb" looks for "1n.scb", and "1n.scb"
// looks for "scb1n.scb".
const GameScript* findScript(const GameInput& game, const std::string& name) {
    const auto find = [&](const std::string& wanted) -> const GameScript* {
        for (const GameScript& script : game.scripts)
            if (script.name == wanted) return &script;
        return nullptr;
    };
    if (const GameScript* exact = find(name)) return exact;
    if (name.starts_with("scb")) return find(name.substr(3));
    return find("scb" + name);
}
