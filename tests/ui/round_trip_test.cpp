// Save and load round trips through the screens, driven like a reader would: saved at a text
// line, at a choice and after SAVE_PROMPT; loaded from the in-game menu and from a fresh start
// through the load screen. The resumed run shows the same picture and holds the same state.
#include <cstring>

#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/layers.h"
#include "game/message_window_probe.h"
#include "game/save_slot.h"
#include "gfx/png_writer.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "sound/media.h"
#include "tools/scbtool/listing.h"
#include "ui/confirm_dialog.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"
#include "ui_fixture.h"

namespace {

// A listing that fails to assemble fails the test with the assembler's error.
std::vector<uint8_t> script(const std::string& listing) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(assembleScript(listing, file, error)) << error;
    return file;
}

// A background with shapes, so a wrong layer or position shows.
std::vector<uint8_t> scenePng() {
    // Each row of the 800 x 600 RGB picture appends three bytes per pixel. Points within 90 pixels
    // of (560, 200) form a pale disc (8100 is 90 squared). Elsewhere red rises with y and green
    // with x, so any shift of the layer changes the pixels.
    PngPicture picture;
    picture.width = 800;
    picture.height = 600;
    picture.colourType = PNG_COLOR_TYPE_RGB;
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
            const bool disc = (x - 560) * (x - 560) + (y - 200) * (y - 200) < 8100;
            picture.rows.insert(picture.rows.end(), {static_cast<uint8_t>(disc ? 240 : 60 + y / 5),
                                               static_cast<uint8_t>(disc ? 220 : 100 + x / 10), static_cast<uint8_t>(disc ? 150 : 160)});
        }
    return encodePng(picture);
}

std::map<std::string, std::vector<uint8_t>> story() {
    std::map<std::string, std::vector<uint8_t>> m;
    // Sets chapter 3 and shows bg1 on layer 15 and chara at (300, 100) on layer 3. Plays the music
    // and two effects; by the later checks, only the first effect loops. Then sets global 1 to 7,
    // local 1 to 5 and number register 2 to 42 before two lines and a two-way choice. Branch
    // pick_a sets global 2 and reaches SAVE_PROMPT; branch pick_b ends at once.
    m["1n.scb"] = script(R"(.locals 2
        SET_CHAPTER 3
        SHOW_IMAGE 15, "bg1", 0, 0
        SHOW_IMAGE 3, "chara", 300, 100
        BGM_PLAY "bgm", 1
        SE_PLAY "se", 1, 1
        SE_PLAY "se", 2, 0
        CALC global[1], 7, 0, 0
        CALC local[1], 5, 0, 0
        SET_NUMBER_REGISTER 2, 42
        TEXT "第一行。"
        TEXT "第二行，在这里保存。"
        CHOICE 2, "甲", pick_a, "乙", pick_b
    pick_a:
        CALC global[2], 1, 0, 0
        SAVE_PROMPT
        TEXT "提示之后。"
        END_SCRIPT
    pick_b:
        END_SCRIPT
    )");
    // A one-line script, run as the other session from which slot 0 is loaded.
    m["2n.scb"] = script("TEXT \"别的场景。\"\nEND_SCRIPT\n");
    m["bg1.png"] = scenePng();
    m["chara.png"] = framedPng(200, 300, 0xA05070);
    OggOptions ogg;
    ogg.channels = 1;
    ogg.rate = 22050;
    const std::vector<uint8_t> tone = encodeOgg(testSignal(22050, 1, 22050), ogg);
    m["bgm.ogg"] = tone;
    m["se.ogg"] = tone;
    return m;
}

bool pageShows(const std::string& utf8) {
    const PageLine& line = messagePage().lines[0];
    const std::string text = gbk(utf8);
    return line.text == text && line.revealed >= line.length();
}

bool choiceOpen() {
    // A choice is open when some visible, fully opaque sprite other than the message window sits
    // at z 8000.
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next)
        if (s->z == 8000 && s != messageWindowSprite() && s->visible && s->transparency == 0) return true;
    return false;
}

// Where the pointer rests and where clicks and the right click land, kept clear of the choice
// boxes and the menu.
constexpr int32_t kRestX = 400;
constexpr int32_t kRestY = 150;

class RoundTrip : public UiTest {
protected:
    // Right click, menu item, then the two clicks on a row of the current page and yes.
    void throughMenu(int32_t item, int32_t row) {
        // Waits until no screen is open, so the right click reaches the running scene.
        then([] { return noScreens(); }, 0, [this] { rightClick(kRestX, kRestY); }, "right click");
        int32_t x = 0, y = 0;
        inGameMenuPlacement(kRestX, kRestY, 188, 216, &x, &y);
        then([] { return openScreen(kInGameMenuDepth) != nullptr; }, 2,
             [this, x, y, item] { click(x + 90, y + 48 + 32 * item + 10); }, "menu item");
        pickSlot(row);
    }
    void pickSlot(int32_t row) {
        // The first click selects the row. After four frames a screenshot is written and a second
        // click on the same row acts on it, and the dialog that follows is answered yes.
        then([] { return openScreen(kSaveLoadDepth) != nullptr; }, 2,
             [this, row] { click(slotCursorX(row) + 60, slotCursorY(row) + 10); }, "select slot");
        then([] { return true; }, 4, [this, row] {
            writeScreenshotPng(screenshot(), "save_load_selected");
            click(slotCursorX(row) + 60, slotCursorY(row) + 10);
        }, "act on slot");
        answer(kConfirmYes);
    }
    void answer(int32_t button) {
        // Dialog buttons are 128 apart starting at kDialogX + 87, and each click lands 60 right
        // and 18 down within a button.
        then([] { return openScreen(kDialogDepth) != nullptr; }, 2,
             [this, button] { click(kDialogX + 87 + 128 * button + 60, kDialogY + 121 + 18); }, "dialog");
    }
    // Rests the mouse, lets the picture settle, takes the shot.
    void shotWhen(std::function<bool()> ready, std::vector<uint8_t>* shot, const std::string& name) {
        then([ready = std::move(ready)] { return noScreens() && ready(); }, 0, [this] { move(kRestX, kRestY); },
             "rest before " + name);
        // Thirty frames after resting the mouse, the shot is taken and written under its name.
        then([] { return true; }, 30, [shot, name] {
            *shot = screenshot();
            writeScreenshotPng(*shot, name);
        }, name);
    }
    void advance() {
        then([] { return noScreens(); }, 2, [this] { click(kRestX, kRestY); }, "advance");
    }
};

TEST_F(RoundTrip, SavedAtTextChoiceAndPromptThenLoaded) {
    start(story());
    std::vector<uint8_t> atText, atChoice, afterPrompt;
    // The first run: three saves.
    then([] { return pageShows("第一行。"); }, 5, [this] { click(kRestX, kRestY); }, "first line");
    shotWhen([] { return pageShows("第二行，在这里保存。"); }, &atText, "at_text");
    // Saves to slot 0 at the second line.
    throughMenu(0, 0);
    // Ten frames after the menu closes, a click moves on to the choice.
    then([] { return noScreens(); }, 10,
         [this] { click(kRestX, kRestY); }, "advance to the choice");
    shotWhen(choiceOpen, &atChoice, "at_choice");
    // Saves to slot 1 while the choice is open.
    throughMenu(0, 1);
    then([] { return noScreens() && choiceOpen(); }, 10,
         [this] { click(kRestX, choiceBoxY(2, 0) + 17); }, "choose 甲");
    // SAVE_PROMPT asks first. Answering yes opens the save screen, where slot 2 is chosen.
    answer(kConfirmYes);  // SAVE_PROMPT's question
    pickSlot(2);
    shotWhen([] { return pageShows("提示之后。"); }, &afterPrompt, "after_prompt");
    advance();
    EXPECT_EQ(runScenario(false, "1n"), 1);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    for (int32_t slot = 0; slot < 3; ++slot) {
        // Each of the three slots must be in use, record chapter 3 and carry a 36918-byte
        // thumbnail.
        const SlotHeader header = readSlotFileHeader(slot);
        EXPECT_TRUE(header.used) << slot;
        EXPECT_EQ(header.chapter, 3);
        EXPECT_EQ(header.thumbnail.size(), 36918u);
    }
    // Slot 0 keeps the GBK text of the line that was shown when it was saved.
    EXPECT_EQ(readSlotFileHeader(0).pageText, gbk("第二行，在这里保存。"));

    // Loaded from the in-game menu of another run.
    std::vector<uint8_t> loadedText;
    struct Seen {
        int32_t global1 = 0, local1 = 0, register2 = 0, chapter = 0, x = 0, y = 0;
        std::string music, se1, se2, layer15;
        bool musicLoop = false, se1Loop = false;
    } seen;
    then([] { return pageShows("别的场景。"); }, 5, [] {}, "other scene");
    throughMenu(1, 0);
    shotWhen([] { return pageShows("第二行，在这里保存。"); }, &loadedText, "loaded_text");
    // Captures the state right after the load. Local 1 is read from slot 0's locals, register 2
    // sits at index 1, and -1 marks a missing global or local.
    then([] { return true; }, 0, [&seen] {
        const GameState& s = gameState();
        seen.global1 = s.globals.size() > 1 ? s.globals[1] : -1;
        seen.local1 = s.slots[0].locals.size() > 1 ? s.slots[0].locals[1] : -1;
        seen.register2 = s.numberRegisters[1];
        seen.chapter = s.chapter;
        seen.music = s.musicName;
        seen.musicLoop = s.musicLoop;
        seen.se1 = s.seNames[1].data();
        seen.se1Loop = s.seLoop[1];
        seen.se2 = s.seNames[2].data();
        seen.layer15 = s.layers[15].name;
        layerPosition(3, &seen.x, &seen.y);
    }, "state");
    then([] { return noScreens(); }, 0, [this] { rightClick(kRestX, kRestY); }, "menu to quit");
    then([] { return openScreen(kInGameMenuDepth) != nullptr; }, 2, [this] {
        int32_t x = 0, y = 0;
        inGameMenuPlacement(kRestX, kRestY, 188, 216, &x, &y);
        click(x + 90, y + 48 + 32 * 4 + 10);
    }, "end the game");
    answer(kConfirmYes);
    EXPECT_EQ(runScenario(false, "2n"), 0);
    ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    // The shot after loading must match the shot taken at save time byte for byte.
    EXPECT_EQ(loadedText, atText) << "the picture after loading matches the one saved";
    EXPECT_EQ(seen.global1, 7);
    EXPECT_EQ(seen.local1, 5);
    EXPECT_EQ(seen.register2, 42);
    EXPECT_EQ(seen.chapter, 3);
    EXPECT_EQ(seen.music, "bgm");
    EXPECT_TRUE(seen.musicLoop);
    EXPECT_EQ(seen.se1, "se");
    EXPECT_TRUE(seen.se1Loop);
    EXPECT_EQ(seen.se2, "") << "an effect that was not looping is not restarted";
    EXPECT_EQ(seen.layer15, "bg1");
    EXPECT_EQ(seen.x, 300);
    EXPECT_EQ(seen.y, 100);

    // A fresh start: the load screen, then the continued run, at the choice and after the prompt.
    std::vector<uint8_t> loadedChoice, loadedPrompt;
    // Slots 1 and 2 are loaded from a fresh start. The run state and any pending snapshot are
    // cleared and the exit code is set back to Running. The load screen is then run directly, must
    // report kLoadedResult with a restore pending, and runScenario(true, "") resumes from that
    // restore.
    for (int32_t slot : {1, 2}) {
        resetRunState();
        clearPendingSnapshot();
        gameState().exitCode = ExitCode::Running;
        pickSlot(slot);
        if (slot == 1) {
            shotWhen(choiceOpen, &loadedChoice, "loaded_choice");
            // From the loaded choice, picks the second box, whose branch ends the script.
            then([] { return noScreens(); }, 0, [this] { click(kRestX, choiceBoxY(2, 1) + 17); }, "choose 乙");
        } else {
            shotWhen([] { return pageShows("提示之后。"); }, &loadedPrompt, "loaded_prompt");
            advance();
        }
        ASSERT_EQ(runSaveLoadScreen(false), kLoadedResult) << stuckAt();
        EXPECT_TRUE(gameState().pendingRestore.pending);
        EXPECT_EQ(runScenario(true, ""), 1);
        ASSERT_EQ(stepsLeft(), 0u) << stuckAt();
    }
    // The resumed pictures must match those taken when the slots were saved.
    EXPECT_EQ(loadedChoice, atChoice);
    EXPECT_EQ(loadedPrompt, afterPrompt);
}

}  // namespace
