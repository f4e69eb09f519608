// A headless game window with mainScreen, a data archive holding message-window frames, buttons,
// choice boxes and story data made in code, and the message window built over a still scene.
// A frame-rate observer records the page as it was at every frame.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/message_window_probe.h"
#include "gfx/screen.h"
#include "platform/test_mode.h"
#include "platform/window.h"
#include "res/archive.h"

// GBK bytes of UTF-8 text.
std::string gbk(std::string_view utf8);

// The data archive's members: frames "message_00"/"message_13" (800 x 185), button pictures
// "message_01".."message_12" (20 x 16), choice boxes "select_01"/"select_02" (558 x 34) and
// "story.txt" naming the speakers "真琴" and "優" and the voice prefix "mak".
std::vector<uint8_t> messageTestArchive();

// A full-screen still scene: a soft vertical gradient with a few shapes (24-bit).
lmfIMAGE* makeSceneImage();

struct PageSample {
    int32_t frame = 0;
    int32_t revealed[kPageLines] = {};
    std::string line0;
};

class MessageWindowTest : public ::testing::Test {
protected:
    // Starts test mode with the scripted input and screenshots, then builds everything.
    void start(const std::string& inputScript = "");
    void TearDown() override;

    // Records the page once per frame from a timer while the game code waits.
    void observe();
    const std::vector<PageSample>& samples() const { return samples_; }
    // The first frame at which the predicate held, or -1.
    int32_t firstFrame(const std::function<bool(const PageSample&)>& predicate) const;

    GameWindow* window = nullptr;
    lmfSPRITE* scene = nullptr;

private:
    static void sample(uintptr_t user, int32_t count);
    std::vector<uint8_t> archiveBytes_;
    std::vector<PageSample> samples_;
    Timer* observer_ = nullptr;
    std::filesystem::path saveFolder_;
    bool started_ = false;
};
