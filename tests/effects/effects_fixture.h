// Shared set-up of the effects tests: game data made in code (particle pictures, layer pictures,
// animation files) mounted as the "data" archive, mainScreen, and sixteen empty layers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "effects/services.h"
#include "effects/transitions.h"
#include "effects_media.h"
#include "game/engine.h"
#include "game/game_state.h"
#include "game/layers.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "platform/test_mode.h"
#include "res/resource.h"

class EffectsTest : public ::testing::Test {
protected:
    // The archive is packed once per test program and shared by every test. effectsArchive returns
    // it empty when packing fails, which SetUp refuses. Because the vector is static, the bytes
    // outlive each memory stream opened over them.
    static std::vector<uint8_t>& archiveBytes() {
        static std::vector<uint8_t> bytes = effectsArchive();
        return bytes;
    }

    void SetUp() override {
        threadContextReset();
        std::vector<uint8_t>& bytes = archiveBytes();
        ASSERT_FALSE(bytes.empty()) << "the test data could not be packed";
        StreamRef file(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        ASSERT_NE(archive, nullptr);
        mountArchive(ArchiveSlot::Data, archive);
        mainScreen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
        engine_.setEffects(&effects_);
        resetRunState();
    }

    // TearDown undoes SetUp in reverse: the layers and the fade overlay go before mainScreen's
    // sprites and the screen itself, and the archives close last.
    void TearDown() override {
        for (int32_t n = 0; n < kLayerCount; ++n) clearLayer(n);
        screenFadeRemoveOverlay();
        screenFadeForgetOverlay();
        resetRunState();
        lmfScreenRemoveAll(mainScreen);
        lmfImageRelease(mainScreen);
        mainScreen = nullptr;
        closeArchives();
        threadContextReset();
    }

    // The composed picture, 0x00RRGGBB rows top-down.
    static std::vector<uint32_t> composed() {
        const uint8_t* bits = lmfScreenCompose(mainScreen);
        std::vector<uint32_t> out(static_cast<size_t>(kMainScreenWidth) * kMainScreenHeight);
        for (int y = 0; y < kMainScreenHeight; ++y)
            for (int x = 0; x < kMainScreenWidth; ++x) {
                // Rows are stored bottom-up at 3 bytes a pixel, so row y comes from stored row
                // height - 1 - y. The bytes read blue, green, red, which gives 0x00RRGGBB.
                const uint8_t* p = bits + static_cast<size_t>(kMainScreenHeight - 1 - y) * mainScreen->stride + x * 3;
                out[static_cast<size_t>(y) * kMainScreenWidth + x] = p[0] | p[1] << 8 | p[2] << 16;
            }
        return out;
    }
    // This composes the whole screen to read a single pixel.
    static uint32_t composedAt(int x, int y) { return composed()[static_cast<size_t>(y) * kMainScreenWidth + x]; }

    // Writes the composed picture as NAME.png into $VN_EFFECTS_SHOTS when that is set.
    static void keepPicture(const std::string& name) {
        const char* folder = std::getenv("VN_EFFECTS_SHOTS");
        if (!folder) return;
        lmfScreenInvalidate(mainScreen, nullptr);
        const lmfRECT all{0, 0, kMainScreenWidth, kMainScreenHeight};
        // The full-screen rectangle is invalidated before composing, so the written picture covers
        // every sprite.
        lmfScreenInvalidate(mainScreen, &all);
        const std::vector<uint32_t> pixels = composed();
        writePicturePng(std::string(folder) + "/" + name + ".png", pixels.data(), kMainScreenWidth, kMainScreenHeight);
    }

    // The layer number indexes the game state's layers with no range check.
    static LayerSlot& slot(int32_t layer) { return gameState().layers[static_cast<size_t>(layer)]; }

    // Each test runs on its own engine with this folder's effects.
    Engine engine_;
    Effects effects_;
};
