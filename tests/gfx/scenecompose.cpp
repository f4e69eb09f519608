// scenecompose: reads a scene script, composes its screens and writes them as 24-bit BMP files.
// Usage: scenecompose SCENE [-o DIR]. Exit codes: 0 done, 1 a fatal error, 2 a malformed scene.
//
// One command per line, '#' starts a comment; file names are relative to the scene's folder, and
// BMP files go there too unless -o DIR says otherwise:
//   screen NAME W H                       lmfScreenCreate(W, H, -1)
//   png NAME FILE [MASKFILE]              lmfImageCreatePng / lmfImageCreatePngMasked
//   bmp NAME FILE                         lmfImageCreateBmp
//   solid NAME W H GDICOLOR               createSolidImage
//   fill NAME W H LEVEL COLOR             lmfImageCreateFill (COLOR 0xRRGGBB or -1)
//   cut NAME SOURCE L T R B               lmfImageCreateCut
//   text NAME SIZE GDICOLOR WORDS...      lmfImageCreateText of the rest of the line (UTF-8) in
//                                         the game font at SIZE pixels
//   sprite ID SCREEN IMAGE X Y Z ANCHOR   AddSprite (IMAGE may be a screen: a nested layer)
//   transparency ID T | show ID 0|1 | move ID X Y | setz ID Z | remove ID
//   rotate ID DEGREES ZOOM                sets rotation and zoom and marks the sprite's area
//   compose SCREEN OUT.bmp                lmfScreenUpdateArea + lmfScreenCompose, then the BMP
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/loaders.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/font.h"
#include "res/fatal.h"
#include "res/stream.h"
#include "text/codepage.h"

namespace {

constexpr int kExitFatal = 1;
constexpr int kExitMalformed = 2;

struct SceneError {
    int exitCode;
    std::string message;
};

// What follows the first `count` words of a line, without the blanks before it.
std::string restAfterWords(const std::string& line, int count) {
    size_t at = 0;
    auto blank = [&](size_t i) { return line[i] == ' ' || line[i] == '\t' || line[i] == '\r'; };
    for (int word = 0; word < count; ++word) {
        while (at < line.size() && blank(at)) ++at;
        while (at < line.size() && !blank(at)) ++at;
    }
    while (at < line.size() && blank(at)) ++at;
    size_t end = line.size();
    while (end > at && blank(end - 1)) --end;
    return line.substr(at, end - at);
}

class Scene {
public:
    Scene(std::filesystem::path folder, std::filesystem::path outputFolder)
        : folder_(std::move(folder)), outputFolder_(std::move(outputFolder)) {}

    ~Scene() {
        for (lmfSCREEN* screen : screens_) lmfScreenRemoveAll(screen);
        for (auto& [name, image] : images_) lmfImageRelease(image);
        for (GameFont* font : fonts_) deleteGameFont(font);
    }

    void run(std::istream& in) {
        std::string line;
        while (std::getline(in, line)) {
            ++lineNumber_;
            const size_t comment = line.find('#');
            if (comment != std::string::npos) line.resize(comment);
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            if (!w.empty()) command(w, line);
        }
    }

private:
    [[noreturn]] void malformed(const std::string& why) const {
        throw SceneError{kExitMalformed, "line " + std::to_string(lineNumber_) + ": " + why};
    }
    [[noreturn]] void fatal(const std::string& why) const {
        throw SceneError{kExitFatal, "line " + std::to_string(lineNumber_) + ": " + why};
    }

    int32_t number(const std::string& word) const {
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(word.c_str(), &end, 0);
        if (word.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > 0xFFFFFFFFll)
            malformed("not a number: " + word);
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    void expectCount(const std::vector<std::string>& w, size_t low, size_t high = 0) const {
        if (w.size() < low || w.size() > (high ? high : low)) malformed("wrong number of arguments for " + w[0]);
    }

    void defineImage(const std::string& name, lmfIMAGE* image) {
        if (!image) fatal("the picture could not be made");
        if (images_.count(name)) malformed("name already used: " + name);
        images_[name] = image;
    }

    lmfIMAGE* image(const std::string& name) const {
        auto found = images_.find(name);
        if (found == images_.end()) malformed("no image named " + name);
        return found->second;
    }

    lmfSCREEN* screen(const std::string& name) const {
        auto* s = dynamic_cast<lmfSCREEN*>(image(name));
        if (!s) malformed(name + " is not a screen");
        return s;
    }

    lmfSPRITE* sprite(const std::string& id) const {
        auto found = sprites_.find(id);
        if (found == sprites_.end()) malformed("no sprite " + id);
        return found->second;
    }

    // True when image is target or a screen whose sprites (at any depth) show target.
    static bool holds(lmfIMAGE* image, const lmfIMAGE* target) {
        if (image == target) return true;
        for (lmfSPRITE* s = image ? image->FirstSprite() : nullptr; s; s = s->next)
            if (holds(s->image, target)) return true;
        return false;
    }

    StreamRef openInput(const std::string& file) const {
        const std::filesystem::path path = folder_ / file;
        StreamRef stream(lmfStreamOpenFileBuffered(path.c_str(), kStreamWindowSize));
        if (!stream) fatal("cannot open " + path.string());
        return stream;
    }

    lmfIMAGE* checked(lmfIMAGE* made) const {
        if (fatalErrorCount() > 0) fatal("fatal error while loading");
        return made;
    }

    void command(const std::vector<std::string>& w, const std::string& line) {
        const std::string& c = w[0];
        if (c == "screen") {
            expectCount(w, 4);
            auto* made = lmfScreenCreate(number(w[2]), number(w[3]), -1);
            defineImage(w[1], made);
            screens_.push_back(made);
        } else if (c == "png") {
            expectCount(w, 3, 4);
            StreamRef picture = openInput(w[2]);
            if (w.size() == 4) {
                StreamRef mask = openInput(w[3]);
                defineImage(w[1], checked(lmfImageCreatePngMasked(picture.get(), mask.get())));
            } else {
                defineImage(w[1], checked(lmfImageCreatePng(picture.get())));
            }
        } else if (c == "bmp") {
            expectCount(w, 3);
            StreamRef file = openInput(w[2]);
            lmfIMAGE* made = lmfImageCreateBmp(file.get());
            if (!made) fatal("corrupt BMP " + w[2]);
            defineImage(w[1], made);
        } else if (c == "solid") {
            expectCount(w, 5);
            defineImage(w[1], createSolidImage(number(w[2]), number(w[3]), static_cast<uint32_t>(number(w[4]))));
        } else if (c == "fill") {
            expectCount(w, 6);
            defineImage(w[1], lmfImageCreateFill(number(w[2]), number(w[3]), number(w[4]), number(w[5])));
        } else if (c == "cut") {
            expectCount(w, 7);
            auto* source = dynamic_cast<lmfIMAGE_ALPHA*>(image(w[2]));
            if (!source) malformed(w[2] + " is not an alpha picture");
            defineImage(w[1], lmfImageCreateCut(source, {number(w[3]), number(w[4]), number(w[5]), number(w[6])}));
        } else if (c == "text") {
            // text NAME SIZE GDICOLOR WORDS...: the rest of the line, UTF-8, in the game font.
            if (w.size() < 4) malformed("wrong number of arguments for text");
            const int32_t size = number(w[2]);
            const uint32_t colour = static_cast<uint32_t>(number(w[3]));
            std::string gbk;
            if (!utf8ToGbk(restAfterWords(line, 4), gbk)) malformed("text not in GBK");
            GameFont* font = createGameFont("\xBA\xDA\xCC\xE5", size, false);
            if (!font) fatal("no font");
            fonts_.push_back(font);
            defineImage(w[1], lmfImageCreateText(font, gbk.c_str(), colour, false));
        } else if (c == "sprite") {
            expectCount(w, 8);
            if (sprites_.count(w[1])) malformed("sprite already exists: " + w[1]);
            lmfSCREEN* owner = screen(w[2]);
            lmfIMAGE* placed = image(w[3]);
            if (holds(placed, owner)) malformed("a screen cannot hold itself, even through layers");
            sprites_[w[1]] = owner->AddSprite(number(w[4]), number(w[5]), number(w[6]), placed, number(w[7]));
        } else if (c == "transparency") {
            expectCount(w, 3);
            lmfSpriteSetTransparency(sprite(w[1]), number(w[2]));
        } else if (c == "show") {
            expectCount(w, 3);
            const int32_t flag = number(w[2]);
            if (flag != 0 && flag != 1) malformed("show takes 0 or 1");
            lmfSpriteShow(sprite(w[1]), flag == 1);
        } else if (c == "move") {
            expectCount(w, 4);
            lmfSpriteMove(sprite(w[1]), number(w[2]), number(w[3]));
        } else if (c == "setz") {
            expectCount(w, 3);
            lmfSPRITE* s = sprite(w[1]);
            lmfSpriteSetZ(s->owner, s, number(w[2]));
        } else if (c == "remove") {
            expectCount(w, 2);
            lmfSpriteRemove(sprite(w[1]));
            sprites_.erase(w[1]);
        } else if (c == "rotate") {
            expectCount(w, 4);
            lmfSPRITE* s = sprite(w[1]);
            s->rotation = number(w[2]);
            s->zoom = number(w[3]);
            lmfScreenInvalidate(s->owner, &spriteArea(s));
        } else if (c == "compose") {
            expectCount(w, 3);
            lmfSCREEN* target = screen(w[1]);
            lmfScreenUpdateArea(target, nullptr);
            lmfScreenCompose(target);
            if (fatalErrorCount() > 0) fatal("fatal error while composing");
            writeBmp(target, outputFolder_ / w[2]);
        } else {
            malformed("unknown command " + c);
        }
    }

    void writeBmp(const lmfSCREEN* source, const std::filesystem::path& path) const {
        const uint32_t imageBytes = static_cast<uint32_t>(source->stride) * source->height;
        uint8_t header[54] = {'B', 'M'};
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put32(2, 54 + imageBytes);
        put32(10, 54);
        put32(14, 40);
        put32(18, static_cast<uint32_t>(source->width));
        put32(22, static_cast<uint32_t>(source->height));
        header[26] = 1;
        header[28] = 24;
        put32(34, imageBytes);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        if (imageBytes) out.write(reinterpret_cast<const char*>(source->pixels), imageBytes);
        if (!out) fatal("cannot write " + path.string());
    }

    std::filesystem::path folder_;
    std::filesystem::path outputFolder_;
    int lineNumber_ = 0;
    std::map<std::string, lmfIMAGE*> images_;
    std::vector<lmfSCREEN*> screens_;
    std::map<std::string, lmfSPRITE*> sprites_;
    std::vector<GameFont*> fonts_;
};

int usage() {
    std::fputs("usage: scenecompose SCENE [-o DIR]\n", stderr);
    return kExitMalformed;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenePath, outputDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) outputDir = argv[++i];
        else if (scenePath.empty() && arg != "-o") scenePath = arg;
        else return usage();
    }
    if (scenePath.empty()) return usage();
    setTextRasteriser(&systemTextRasteriser());
    std::ifstream in(scenePath);
    if (!in) {
        std::fprintf(stderr, "scenecompose: cannot open %s\n", scenePath.c_str());
        return kExitFatal;
    }
    const std::filesystem::path folder = std::filesystem::path(scenePath).parent_path();
    // Fatal errors of the loaders come back here so the scene can say where they happened.
    setFatalErrorContinue(true);
    try {
        const std::filesystem::path inputFolder = folder.empty() ? std::filesystem::path(".") : folder;
        Scene scene(inputFolder, outputDir.empty() ? inputFolder : std::filesystem::path(outputDir));
        scene.run(in);
    } catch (const SceneError& error) {
        std::fprintf(stderr, "scenecompose: %s\n", error.message.c_str());
        return error.exitCode;
    }
    return 0;
}
