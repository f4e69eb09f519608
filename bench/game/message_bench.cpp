// The message window's frame costs: one frame of typing a page over a still full-screen scene
// (reveal step, text image of the line, composition and present of the dirty area), against
// the frame budget of 16.7 ms, and a full redraw of the 800 x 600 picture beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game/game_state.h"
#include "game/message_window_probe.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "message_window_fixture.h"
#include "platform/event_pump.h"
#include "platform/frame.h"
#include "platform/window_presenter.h"
#include "platform/window.h"
#include "res/archive.h"
#include "res/resource.h"
#include "res/stream.h"

namespace {

// A headless window with mainScreen (the scene) and the message window shown on it.
class Stage {
public:
    Stage() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        threadContextReset();
        messageQueueReset();
        WindowDesc desc;
        lmfWindowDefaults(&desc);
        desc.title = "bench";
        window_ = lmfCreateWindow(&desc);
        presentMainScreenIn(window_);
        mainScreen = lmfScreenCreate(kClientWidth, kClientHeight, -1);
        lmfIMAGE* scene = makeSceneImage();
        AddSprite(mainScreen, 0, 0, 990, scene, 0);
        lmfImageRelease(scene);
        archive_ = messageTestArchive();
        StreamRef file(lmfStreamOpenMemory(archive_.data(), static_cast<int32_t>(archive_.size())));
        mountArchive(ArchiveSlot::Data, lmfArchiveOpen(file.get()));
        resetRunState();
        resetConfiguration();
        setConfigWord(kConfigEffectsOff, 1);
        createMessageWindow();
        setWindowVisible(window_, true);
        showWindow(true);
        refreshScreen();
    }
    ~Stage() {
        destroyMessageWindow();
        closeArchives();
        lmfScreenRemoveAll(mainScreen);
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
        presentMainScreenIn(nullptr);
        destroyWindow(window_);
        threadContextReset();
        messageQueueReset();
    }

private:
    GameWindow* window_ = nullptr;
    std::vector<uint8_t> archive_;
};

// Three full lines of two-byte text with a ruby: 105 reveal steps a page.
std::string pageText() {
    return gbk("「今日は(満月,まんげつ)だから、外に出てみない？きっと空がとても綺麗に見えるは"
               "ず。ねえ、一緒に行こうよ。夜の風はまだ少し冷たいけれど、星もたくさん見えるし、"
               "きっと楽しいと思うんだ。ほら、早く準備して。待っているからね」");
}

// Frames are 1/60 s: this counter shows the share of one frame's budget an iteration takes, in
// processor time (the share of one core).
benchmark::Counter frameShare(benchmark::State& state) {
    return benchmark::Counter(static_cast<double>(state.iterations()) / 60.0,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TypeFrame(benchmark::State& state) {
    Stage stage;
    const std::string text = pageText();
    messageLayoutText(text.c_str());
    int64_t steps = 0;
    for (auto _ : state) {
        if (allRevealed(messagePage())) {
            state.PauseTiming();
            clearPage();
            messageLayoutText(text.c_str());
            state.ResumeTiming();
        }
        messageRevealStep(false);
        ++steps;
    }
    state.counters["frame_share"] = frameShare(state);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_TypeFrame);

void BM_FullRedraw(benchmark::State& state) {
    Stage stage;
    const std::string text = pageText();
    messageLayoutText(text.c_str());
    messageRevealStep(true);
    const lmfRECT all{0, 0, kClientWidth, kClientHeight};
    for (auto _ : state) {
        lmfScreenInvalidate(mainScreen, &all);
        refreshScreen();
    }
    state.counters["frame_share"] = frameShare(state);
}
BENCHMARK(BM_FullRedraw);

}  // namespace
