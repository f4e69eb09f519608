// Reading the game's scripts, story data and choice box from the three kinds of input.
#include "tools/gametext/sources.h"

#include <algorithm>
#include <set>

#include "text/story_text.h"
#include "res/archive.h"
#include "res/fatal.h"
#include "res/replace_file.h"
#include "res/stream.h"

namespace fs = std::filesystem;

namespace {

// readGameArchives reads these in this order with one shared seen set, so the first archive
// holding a member name wins.
constexpr const char* kArchiveFiles[] = {"system.bin", "sound2.bin", "data.bin"};  // the game's search order

// What the format library reported last: the walk reports it as a problem and goes on.
std::string lastFatal;
// readGameArchives installs this as the format library's sink, and readArchive clears lastFatal
// before each open, so a reported message belongs to the current archive.
void keepFatal(const char* text) { lastFatal = text; }

// Closes the archive however readArchive returns; after a failed open archive stays null and
// nothing is closed.
struct ArchiveHandle {
    lmfARCHIVE* archive = nullptr;
    ~ArchiveHandle() {
        if (archive) lmfArchiveClose(archive);
    }
};

// The width of a PNG picture from its header, or 0.
int32_t pngWidth(std::string_view png) {
    // Checks the PNG signature and that the first chunk is IHDR; the width is the big-endian
    // 32-bit value at bytes 16 to 19.
    if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") return 0;
    uint32_t width = 0;
    // Example: bytes 00 00 03 20 give 0x320, a width of 800.
    for (int i = 16; i < 20; ++i) width = (width << 8) | static_cast<unsigned char>(png[static_cast<size_t>(i)]);
    // Zero, and widths of 2^20 or more, count as no picture, so a damaged header gives 0 instead
    // of a huge width.
    return width > 0 && width < 1u << 20 ? static_cast<int32_t>(width) : 0;
}

// A member under its name in the game, or the one unpacker gives its file (key, ".", extension:
// "txtstory.txt" for "story.txt").
bool readMemberFile(const fs::path& folder, std::string_view member, std::string& bytes) {
    if (readWholeFile(folder / member, bytes)) return true;
    const std::string key = archiveKey(member);
    return readWholeFile(folder / (key + "." + key.substr(0, 3)), bytes);
}

void readArchive(const fs::path& path, std::set<std::string>& seen, GameInput& game) {
    ArchiveHandle handle;
    lastFatal.clear();
    // The stream is released whether or not the archive opened; only the archive is kept.
    if (lmfSTREAM* stream = lmfStreamOpenFile(path.c_str())) {
        handle.archive = lmfArchiveOpen(stream);
        lmfStreamRelease(stream);
    }
    if (!handle.archive) {
        // A generic message is used when the library reported nothing through keepFatal.
        game.problems.push_back({path.string(), lastFatal.empty() ? "not an arc3 archive, or it cannot be read" : lastFatal});
        return;
    }
    DirectoryWalker walker(handle.archive->directory);
    DirectoryRecord record;
    while (walker.next(record)) {
        const std::string key(record.key);
        // Archives with long names give the member's real name; otherwise it is rebuilt from the
        // directory key.
        const LongNameEntry* longName = handle.archive->hasLongNames ? longNameForKey(handle.archive, key) : nullptr;
        const std::string name = longName ? std::string(longName->longName) : nameFromKey(key);
        // Scripts are picked by a key starting with "scb", while the story data and choice box are
        // matched by full member name.
        const bool script = key.starts_with("scb");
        const bool story = name == kStoryDataMember;
        const bool box = name == kChoiceBoxPicture;
        // The name goes into seen before the read, so a member that fails to read here still hides
        // the same name in later archives.
        if (!(script || story || box) || !seen.insert(name).second) continue;
        std::string bytes, error;
        const bool read = readMemberStrict(
            handle.archive, record.index,
            [&](const uint8_t* data, size_t count) {
                bytes.append(reinterpret_cast<const char*>(data), count);
                return true;
            },
            error);
        if (!read) {
            game.problems.push_back({path.string() + ":" + name, error});
        } else if (story) {
            game.storyText = bytes;
        } else if (box) {
            game.choiceBoxWidth = pngWidth(bytes);
        } else {
            game.scripts.push_back({name, path.string() + ":" + name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
        }
    }
    // Checked after the loop, so members read before the walk stopped are kept along with the
    // problem.
    if (walker.failed()) game.problems.push_back({path.string(), "the archive's directory is damaged"});
}

}  // namespace

bool isScriptName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    // The match ignores case: "INTRO.SCB" and "a.Scb" both pass.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".scb";
}

std::vector<std::string> scriptNamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An error opening or advancing the listing ends it quietly with the names found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isScriptName(name) && it->is_regular_file(error)) names.push_back(name);
    }
    // Sorted so scripts are read in the same order whatever the directory's own order.
    std::sort(names.begin(), names.end());
    return names;
}

bool hasGameArchives(const fs::path& folder) {
    std::error_code ignored;
    for (const char* file : kArchiveFiles)
        if (fs::exists(folder / file, ignored)) return true;
    return false;
}

void readGameArchives(const fs::path& folder, GameInput& game) {
    // Damaged data is a problem to report, never the end of the run.
    setFatalErrorSink(keepFatal);
    // Lenient handling lasts only while the archives are read; afterwards continue mode is off and
    // the stderr sink is back.
    setFatalErrorContinue(true);
    std::set<std::string> seen;
    for (const char* file : kArchiveFiles) {
        std::error_code ignored;
        if (fs::exists(folder / file, ignored)) readArchive(folder / file, seen, game);
    }
    setFatalErrorContinue(false);
    setFatalErrorSink(fatalErrorToStderr);
}

void readFolderExtras(const fs::path& folder, GameInput& game) {
    std::string bytes;
    // A member found under neither name leaves storyText and choiceBoxWidth as they were.
    if (readMemberFile(folder, kStoryDataMember, bytes)) game.storyText = bytes;
    if (readMemberFile(folder, kChoiceBoxPicture, bytes)) game.choiceBoxWidth = pngWidth(bytes);
}

void readScriptFile(const fs::path& path, GameInput& game) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        game.problems.push_back({path.string(), "cannot be read"});
        return;
    }
    game.scripts.push_back({path.filename().string(), path.string(), std::vector<uint8_t>(bytes.begin(), bytes.end())});
}

void finishGame(GameInput& game) {
    // gatherGame calls this after any storyFile replacement, so the speakers come from the
    // replacement text.
    const StoryData story = parseStoryData(game.storyText);
    game.speakers = story.speakers;
    game.latinWordWrap = story.latinWordWrap;
    std::sort(game.scripts.begin(), game.scripts.end(),
              [](const GameScript& a, const GameScript& b) { return a.name < b.name; });
}

bool gatherGame(const fs::path& input, const std::string& storyFile, GameInput& game, std::string& error) {
    std::error_code ignored;
    if (!fs::is_directory(input, ignored)) {
        error = input.string() + ": not a folder";
        return false;
    }
    // When any archive exists, loose scripts and SCB_dir in the same folder are not read.
    if (hasGameArchives(input)) {
        readGameArchives(input, game);
    } else {
        readFolderExtras(input, game);
        const fs::path scripts = fs::is_directory(input / "SCB_dir", ignored) ? input / "SCB_dir" : input;
        for (const std::string& name : scriptNamesIn(scripts)) readScriptFile(scripts / name, game);
    }
    // An input whose reads all failed still succeeds so the caller can report the problems; only
    // an input with neither scripts nor problems is refused.
    if (game.scripts.empty() && game.problems.empty()) {
        error = input.string() + ": holds no archives, no scripts and no SCB_dir";
        return false;
    }
    // The story file overrides archive and folder story data alike; on failure the game stays
    // partly filled.
    if (!storyFile.empty() && !readWholeFile(storyFile, game.storyText)) {
        error = storyFile + ": cannot be read";
        return false;
    }
    finishGame(game);
    return true;
}

const GameScript* findScript(const GameInput& game, const std::string& name) {
    const auto find = [&](const std::string& wanted) -> const GameScript* {
        for (const GameScript& script : game.scripts)
            if (script.name == wanted) return &script;
        return nullptr;
    };
    if (const GameScript* exact = find(name)) return exact;
    // Example: "scb1n.scb" with no exact match is looked up as "1n.scb", and "1n.scb" as
    // "scb1n.scb".
    if (name.starts_with("scb")) return find(name.substr(3));
    return find("scb" + name);
}
