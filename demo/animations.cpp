// The lantern animations (.anb): its frames are the story pictures "lamp0" to "lamp5".
#include <string>
#include <tuple>
#include <vector>

#include "demo/asset_families.h"
#include "demo/output.h"
#include "res/archive_writer.h"

namespace {

// Builds the animation's bytes: the mode text and a newline, a 16-bit frame count, then for each
// frame its picture name and a newline, three 16-bit fields (duration, x, y), and its sound name
// and a newline. An empty sound name leaves only the newline.
std::vector<uint8_t> anb(const std::string& mode, const std::vector<std::tuple<std::string, int, int, int, std::string>>& frames) {
    std::vector<uint8_t> out(mode.begin(), mode.end());
    out.push_back('\n');
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    // put16 writes the low byte first and drops any bits above 16, so a duration of 480 becomes
    // 0xE0 0x01.
    put16(static_cast<uint32_t>(frames.size()));
    for (const auto& [image, duration, x, y, sound] : frames) {
        out.insert(out.end(), image.begin(), image.end());
        out.push_back('\n');
        put16(static_cast<uint32_t>(duration));
        // A negative offset keeps its two's-complement low half, so -6 is written as 0xFA 0xFF.
        put16(static_cast<uint32_t>(x) & 0xFFFF);
        put16(static_cast<uint32_t>(y) & 0xFFFF);
        out.insert(out.end(), sound.begin(), sound.end());
        out.push_back('\n');
    }
    return out;
}

}  // namespace

void animations() {
    // Durations in 1/3600 s: 60 is one frame.
    std::vector<std::tuple<std::string, int, int, int, std::string>> swing;
    // 480 units is eight display frames per picture. The bell sounds with picture 0, the step with
    // picture 3, and the other pictures have an empty sound name.
    for (int32_t f = 0; f < 6; ++f) swing.emplace_back("lamp" + std::to_string(f), 480, 0, 0, f == 0 ? "se_bell" : f == 3 ? "se_step" : "");
    member("data", "lamp.anb", "stored", lzeCompress(anb("loop", swing)));
    std::vector<std::tuple<std::string, int, int, int, std::string>> once;
    // Each picture lasts six display frames and sits 6 pixels further right than the one before (x
    // 0 to 30). The chime sounds with the last picture.
    for (int32_t f = 0; f < 6; ++f) once.emplace_back("lamp" + std::to_string(f), 360, f * 6, 0, f == 5 ? "se_chime" : "");
    member("data", "lamp_go.anb", "stored", lzeCompress(anb("delete", once)));
}
