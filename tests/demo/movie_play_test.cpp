// The demo's movie: each segment of the movie table starts and stops on pictures of its own part
// (found by the small mark in the letterbox bar, not by anything painted over the picture), and
// the title plays the opening and, after a long rest, the lanterns.
#include <cstdlib>

#include "demo/movie_mark.h"
#include "demo_run.h"
#include "effects/movie.h"
#include "platform/movie.h"

namespace {

using namespace demo_run;

// The mark a frame should carry: the number of the shortest table segment holding it.
int32_t expectedMark(int64_t frame) {
    int32_t best = -1;
    for (int32_t n = 0; n < kMovieCount; ++n) {
        const MovieSegment& s = kMovieTable[n];
        if (frame < s.startFrame || frame > s.stopFrame) continue;
        if (best < 0 || s.stopFrame - s.startFrame < kMovieTable[best].stopFrame - kMovieTable[best].startFrame) best = n;
    }
    return best;
}

// The mark of a decoded picture (24-bit blue, green, red, rows bottom-up).
int32_t markOfBits(const std::vector<uint8_t>& bits) {
    return movie_mark::readMark([&](int32_t x, int32_t y) {
        const uint8_t* p = bits.data() + static_cast<size_t>(599 - y) * 2400 + static_cast<size_t>(x) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

// The mark of a screenshot (RGB rows top-down).
int32_t markOfShot(const std::vector<uint8_t>& rgb) {
    if (rgb.size() < 800u * 600u * 3u) return -1;
    return movie_mark::readMark([&](int32_t x, int32_t y) {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

}  // namespace

TEST(DemoMovie, EverySegmentStartsAndStopsOnItsOwnPart) {
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::open(std::string(VN_DEMO_DIR) + "/all.mpg", 800, 600);
    ASSERT_NE(decoder, nullptr);
    std::vector<uint8_t> bits(800 * 3 * 600);
    // Decodes on from a little before the frame, so that the pictures are the file's own whatever
    // the seek does.
    const auto decodeAt = [&](int64_t frame) {
        if (!decoder->seekToFrame(std::max<int64_t>(0, frame - 60))) return false;
        int64_t got = 0;
        do got = decoder->nextFrame(bits.data(), 800 * 3);
        while (got >= 0 && got < frame);
        return got == frame;
    };
    int64_t lastFrame = 0;
    for (const MovieSegment& s : kMovieTable) lastFrame = std::max(lastFrame, s.stopFrame);
    for (int32_t n = 0; n < kMovieCount; ++n) {
        const MovieSegment& s = kMovieTable[n];
        // The segment's first and last pictures, and the pictures just outside it belong elsewhere.
        for (const int64_t frame : {s.startFrame - 1, s.startFrame, s.stopFrame, s.stopFrame + 1}) {
            if (frame < 0 || frame > lastFrame) continue;
            ASSERT_TRUE(decodeAt(frame)) << s.name << " frame " << frame;
            const int32_t mark = markOfBits(bits);
            if (frame >= s.startFrame && frame <= s.stopFrame) {
                EXPECT_EQ(mark, expectedMark(frame)) << s.name << " frame " << frame;
            } else {
                EXPECT_NE(mark, expectedMark(frame == s.startFrame - 1 ? s.startFrame : s.stopFrame))
                    << s.name << ": frame " << frame << " lies outside the part";
            }
        }
    }
    // The ending's last picture is the file's last.
    ASSERT_TRUE(decodeAt(lastFrame));
    EXPECT_EQ(decoder->nextFrame(nullptr, 0), MovieDecoder::kEndOfFile);
}

TEST(DemoMovie, TheTitlePlaysTheOpeningAndAfterALongRestTheLanterns) {
    ScratchDir dir("demo-movie");
    const char* keep = std::getenv("VN_DEMO_SHOTS");
    const fs::path out = keep ? fs::path(keep) : dir.path();
    fs::create_directories(out / "saves");
    persistentData() = PersistentData{};
    persistentData().flags[0] = 1;  // the first chapter was played: the title opens with the movie
    setSaveDirectory((out / "saves").string());
    writeSystemFile();
    persistentData() = PersistentData{};

    // The opening's logos, the opening proper (a click ends it), then after the menu's long rest
    // the lanterns: each picture carries the mark of the part it comes from.
    const std::vector<std::pair<int32_t, int32_t>> marks = {{700, 3}, {1800, 4}, {3800, 2}};
    DemoOptions options;
    options.input = "../tests/demo/movie.input";
    options.frames = 4000;
    for (const auto& [frame, mark] : marks) options.shotFrames.push_back(frame);
    options.saveDir = out / "saves";
    const DemoRun run = playDemo(out / "run", options);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    for (const auto& [frame, mark] : marks) EXPECT_EQ(markOfShot(run.shots.at(frame)), mark) << "frame " << frame;
}
