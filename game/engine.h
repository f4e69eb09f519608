// The engine object: the state the whole game shares (the live run, the persistent data, the
// read-text record, the backlog, the cursor, the save folder, the player's settings, the story
// data, the effects' screen fade) and the services of the folders above. The program makes one; a
// test may make several, one after the other or nested, and throw them away.
#pragma once

#include <cstdint>
#include <vector>

#include "game/backlog.h"
#include "game/game_state.h"
#include "game/message_window.h"
#include "game/player_settings.h"
#include "game/services.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "sound/sound_config.h"
#include "widgets/cursor.h"

class Engine : public SoundSettings {
public:
    // The new engine is the current one until it is destroyed; then the one current before it is
    // current again.
    Engine();
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    GameState& state() { return state_; }
    PersistentData& persistent() { return persistent_; }
    ReadTextRecord& readText() { return readText_; }
    ScreenFade& screenFade() { return screenFade_; }
    BacklogStore& backlog() { return backlog_; }
    CursorState& cursor() { return cursor_; }
    SaveFolder& saveFolder() { return saveFolder_; }
    PlayerSettings& playerSettings() { return playerSettings_; }
    StoryData& story() { return story_; }
    // The picture the next slot save keeps.
    std::vector<uint8_t>& thumbnail() { return thumbnail_; }
    // The message window of the run (null until first used).
    MessageWindowOwner& messageWindow() { return messageWindow_; }

    EffectServices& effects() const { return *effects_; }
    ScreenServices& screens() const { return *screens_; }
    DisplayServices& display() const { return *display_; }
    // Hands the engine the services of the folders above; null puts the null implementation
    // back. Each must outlive its use by this engine.
    void setEffects(EffectServices* effects);
    void setScreens(ScreenServices* screens);
    void setDisplay(DisplayServices* display);

    // The sound channels read the volume words through the engine.
    int32_t configWord(int32_t word) const override;

private:
    GameState state_;
    PersistentData persistent_;
    ReadTextRecord readText_;
    ScreenFade screenFade_;
    BacklogStore backlog_;
    CursorState cursor_;
    SaveFolder saveFolder_;
    PlayerSettings playerSettings_;
    StoryData story_;
    std::vector<uint8_t> thumbnail_;
    MessageWindowOwner messageWindow_;

    NullEffects nullEffects_;
    NullScreens nullScreens_;
    NullDisplay nullDisplay_;
    EffectServices* effects_ = &nullEffects_;
    ScreenServices* screens_ = &nullScreens_;
    DisplayServices* display_ = &nullDisplay_;

    Engine* previous_ = nullptr;
};

// The current engine; a program or test that made none gets one made on first use.
Engine& engine();
