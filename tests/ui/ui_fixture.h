// A headless game window in test mode over a story made in code: every picture set the screens
// name (plain shapes in distinct colours), the message window's pictures, interface sounds and
// the scripts the test gives. A robot timer plays the reader: it waits for a condition (a screen
// open and faded in, a page shown), then moves the mouse, clicks or presses keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/engine.h"
#include "platform/frame.h"
#include "platform/window.h"
#include "support/run_program.h"
#include "ui/services.h"

struct lmfSPRITE;

std::string gbk(std::string_view utf8);

class UiTest : public ::testing::Test {
public:
    // The visible, opaque canvas sprite of mainScreen at the depth, or null.
    static lmfSPRITE* openScreen(int32_t depth);
    // No screen's canvas (depth 9000 to 10000, shown or not) is on mainScreen.
    static bool noScreens();
    // mainScreen composed now (24-bit rows bottom-up, 800 x 600); with VN_UI_SHOTS set to a
    // folder, writeScreenshotPng keeps a shot there as NAME.png.
    static std::vector<uint8_t> screenshot();
    static void writeScreenshotPng(const std::vector<uint8_t>& pixels, const std::string& name);

protected:
    void SetUp() override;
    void TearDown() override;
    // Mounts the base members plus these and builds the window.
    void start(const std::map<std::string, std::vector<uint8_t>>& extra = {});

    // The robot: steps run in order; a step waits until ready() holds, then `delay` more frames,
    // then acts.
    struct Step {
        std::function<bool()> ready;
        int32_t delay = 0;
        std::function<void()> act;
        std::string what;
    };
    void then(std::function<bool()> ready, int32_t delay, std::function<void()> act, std::string what);
    void click(int32_t x, int32_t y);  // move there, press and release the left button
    void rightClick(int32_t x, int32_t y);
    void key(int32_t virtualKey);
    void move(int32_t x, int32_t y);
    size_t stepsLeft() const { return steps_.size(); }
    const std::string& stuckAt() const;

    // Each test plays on its own engine, with this folder's screens; a test may hand it others.
    Engine engine;
    Screens screens;
    GameWindow* window = nullptr;
    ScratchDir saves{"ui-saves"};

private:
    static void tick(uintptr_t user, int32_t count);
    std::deque<Step> steps_;
    int32_t waited_ = 0;
    bool readySeen_ = false;
    int32_t stalled_ = 0;
    std::vector<std::function<void()>> nextFrame_;
    Timer* timer_ = nullptr;
    std::vector<uint8_t> archive_;
    bool started_ = false;
};

// Picture members: an opaque PNG of the size in one colour with a darker border.
std::vector<uint8_t> framedPng(int32_t width, int32_t height, uint32_t rgb);
// The base story members (screens, message window, sounds, global and sub scripts).
std::map<std::string, std::vector<uint8_t>> baseUiMembers();
