// The screens one at a time: slot labels and preview lines, the in-game menu's placement and
// disabled items, the dialog's keyboard default, the save/load screen's two clicks; a quit that
// unwinds through each screen.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>

#include "game/game_state.h"
#include "game/save_slot.h"
#include "game/story_data.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/controller.h"
#include "platform/event_pump.h"
#include "platform/input_events.h"
#include "platform/game_input.h"
#include "platform/screen_input.h"
#include "ui/backlog_screen.h"
#include "ui/configuration_screen.h"
#include "ui/confirm_dialog.h"
#include "ui/extra_scenarios.h"
#include "ui/gallery.h"
#include "ui/in_game_menu.h"
#include "ui/save_load_screen.h"
#include "ui_fixture.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

TEST(SlotLabels, PlaceholderDateAndChapterForms) {
    SlotHeader empty;
    EXPECT_EQ(slotLabel(0, empty), " 1.----/--/-- --:-- ------");
    EXPECT_EQ(slotLabel(39, empty), "40.----/--/-- --:-- ------");
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 9;
    local.tm_hour = 8;
    local.tm_min = 5;
    local.tm_isdst = -1;
    SlotHeader used;
    used.used = true;
    used.saveTime = static_cast<int64_t>(std::mktime(&local));
    used.chapter = 15;
    EXPECT_EQ(slotLabel(0, used), " 1.2024/07/09 08:05 " + gbk("第15话"));
    used.chapter = 16;
    EXPECT_EQ(slotLabel(9, used), "10.2024/07/09 08:05 " + gbk("暑假"));
    used.chapter = 99;
    EXPECT_EQ(slotLabel(9, used), "10.2024/07/09 08:05 " + gbk("暑假"));
    SlotHeader damaged;
    damaged.exists = damaged.damaged = true;
    EXPECT_EQ(slotLabel(2, damaged), " 3.----/--/-- --:-- " + gbk("存档损坏"));

    // The story data's translations replace the engine's texts.
    setStoryData(parseStoryData("text slot.chapter Chapter %d\ntext slot.summer Summer\n"
                                "text slot.damaged damaged\ntext save-failed.disk-full The disk is full.\n"));
    used.chapter = 15;
    EXPECT_EQ(slotLabel(0, used), " 1.2024/07/09 08:05 Chapter 15");
    used.chapter = 16;
    EXPECT_EQ(slotLabel(0, used), " 1.2024/07/09 08:05 Summer");
    EXPECT_EQ(slotLabel(2, damaged), " 3.----/--/-- --:-- damaged");
    EXPECT_EQ(saveFailureReason(SaveFailure::DiskFull), "The disk is full.");
    EXPECT_EQ(saveFailureReason(SaveFailure::NotWritable), gbk("存档文件夹不可写入")) << "not translated";
    EXPECT_EQ(saveFailureHeadline(), gbk("无法保存记录"));
    setStoryData({});
}

TEST(PreviewLines, GbkCharactersAndTheEllipsis) {
    const std::string wide = gbk("字");
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += wide;
    std::vector<std::string> lines = previewLines(hundred);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 54u);
    EXPECT_EQ(lines[1].size(), 54u);
    EXPECT_EQ(lines[2], hundred.substr(0, 52) + gbk("…"));
    lines = previewLines(hundred.substr(0, 120));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].size(), 12u) << "60 characters: 27, 27, 6 and no ellipsis";
    // A one-byte character shifts where the lead bytes fall; characters are never split.
    lines = previewLines("a" + hundred);
    EXPECT_EQ(lines[0].size(), 53u);
    EXPECT_TRUE(previewLines("").empty());
}

TEST(InGameMenuPlacement, CornersStayOnScreen) {
    struct Case {
        int32_t mx, my, x, y;
    };
    const Case cases[] = {{400, 300, 306, 284}, {10, 5, 0, 0}, {799, 599, 612, 384}, {700, 10, 606, 0}, {760, 10, 612, 0}};
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        inGameMenuPlacement(c.mx, c.my, 188, 216, &x, &y);
        EXPECT_EQ(x, c.x) << c.mx << "," << c.my;
        EXPECT_EQ(y, c.y) << c.mx << "," << c.my;
    }
}

class Screens : public UiTest {};

TEST_F(Screens, DialogOpensWithNoFocusedUnderTheKeyboard) {
    start();
    // An arrow key puts the program in keyboard navigation before the dialog opens.
    move(400, 100);
    for (int i = 0; i < 2; ++i) {
        lmfWait(kFrameMicros, nullptr);
        pollDirectionKeys();
    }
    key(40);
    for (int i = 0; i < 2; ++i) {
        lmfWait(kFrameMicros, nullptr);
        pollDirectionKeys();
    }
    ASSERT_TRUE(keyboardNavigationMode());
    then([] { return openScreen(kDialogDepth) != nullptr; }, 3, [this] { key(13); }, "enter");
    EXPECT_EQ(runConfirmDialog(kPromptEndGame), kConfirmNo);
    // Left, then Enter: yes.
    then([] { return openScreen(kDialogDepth) != nullptr; }, 3, [this] { key(37); }, "left");
    then([] { return true; }, 3, [this] { key(13); }, "enter");
    EXPECT_EQ(runConfirmDialog(kPromptEndGame), kConfirmYes);
    EXPECT_EQ(stepsLeft(), 0u);
}

TEST_F(Screens, DialogByMouseIgnoresClicksOutsideTheButtons) {
    start();
    const int32_t yesX = kDialogX + 87 + 60;
    const int32_t buttonY = kDialogY + 121 + 18;
    then([] { return openScreen(kDialogDepth) != nullptr; }, 2, [this] { click(40, 40); }, "outside");
    then([] { return true; }, 5, [this, yesX, buttonY] {
        writeScreenshotPng(screenshot(), "dialog_before_yes");
        click(yesX, buttonY);
    }, "yes");
    EXPECT_EQ(runConfirmDialog(kPromptSkipFirstEpisode), kConfirmYes);
    EXPECT_EQ(stepsLeft(), 0u);
    EXPECT_EQ(openScreen(kDialogDepth), nullptr) << "torn down";
    EXPECT_EQ(confirmPromptLine(7, 0), gbk("可以跳过第一话"));
    EXPECT_EQ(confirmPromptLine(7, 1), gbk("要跳过吗？"));
}

TEST_F(Screens, DialogShowsTheStoryDataTranslationOfItsPrompt) {
    start();
    setStoryData(parseStoryData("text confirm.7.1 Skip the prologue\n"));
    std::vector<int32_t> widths;  // of the two text lines
    const int32_t yesX = kDialogX + 87 + 60;
    const int32_t buttonY = kDialogY + 121 + 18;
    then([] { return openScreen(kDialogDepth) != nullptr; }, 5, [&] {
        auto* screen = static_cast<lmfSCREEN*>(openScreen(kDialogDepth)->image);
        for (lmfSPRITE* s = screen->sprites; s; s = s->next)
            if (s->z == 1 && (s->rect.top == 53 || s->rect.top == 81)) widths.push_back(s->rect.right - s->rect.left);
        click(yesX, buttonY);
    }, "yes");
    EXPECT_EQ(runConfirmDialog(kPromptSkipFirstEpisode), kConfirmYes);
    setStoryData({});
    ScreenFont font(kGameFontFace, kDialogFontHeight);
    const int32_t translated = textImageWidth(font.get(), "Skip the prologue");
    const int32_t original = textImageWidth(font.get(), gbk("要跳过吗？"));
    ASSERT_NE(translated, textImageWidth(font.get(), gbk("可以跳过第一话")));
    EXPECT_EQ(std::multiset<int32_t>(widths.begin(), widths.end()), (std::multiset<int32_t>{translated, original}));
}

// The blue byte in the middle of the picture shown at menu row `item` (the one visible sprite
// there), or -1 when not exactly one shows.
int32_t menuRowBlue(int32_t item) {
    lmfSPRITE* canvas = UiTest::openScreen(kInGameMenuDepth);
    if (!canvas) return -1;
    auto* screen = static_cast<lmfSCREEN*>(canvas->image);
    int32_t found = -1;
    int32_t shown = 0;
    for (lmfSPRITE* s = screen->sprites; s; s = s->next) {
        if (s->z != 1 || s->rect.top != 48 + 32 * item || !s->visible) continue;
        ++shown;
        found = s->image->pixels[static_cast<size_t>(s->image->stride) * 16 + 40 * 4];
    }
    return shown == 1 ? found : -1;
}

TEST_F(Screens, MenuWithNegativeChapterDisablesSaveAndLoad) {
    start();
    gameState().chapter = -1;
    copyName(gameState().slots[0].name, "r01");
    const int32_t mx = 700, my = 500;
    move(mx, my);
    lmfWait(kFrameMicros, nullptr);
    int32_t x = 0, y = 0;
    inGameMenuPlacement(mx, my, 188, 216, &x, &y);
    std::vector<int32_t> hovered, keyed;
    then([] { return openScreen(kInGameMenuDepth) != nullptr; }, 2, [&, x, y] { move(x + 90, y + 48 + 10); }, "hover item 0");
    then([] { return true; }, 3, [&, x, y] {
        lmfSPRITE* canvas = openScreen(kInGameMenuDepth);
        EXPECT_EQ(canvas->rect.left, x);
        EXPECT_EQ(canvas->rect.top, y);
        for (int i = 0; i < 5; ++i) hovered.push_back(menuRowBlue(i));
        writeScreenshotPng(screenshot(), "menu_disabled");
        key(38);  // up: keyboard navigation starts at item 2 and cannot go above it
    }, "look");
    then([] { return true; }, 3, [this] { key(38); }, "up again");
    then([] { return true; }, 3, [&] {
        for (int i = 0; i < 5; ++i) keyed.push_back(menuRowBlue(i));
        writeScreenshotPng(screenshot(), "menu_disabled_keyboard");
        key(27);
    }, "escape");
    EXPECT_EQ(runInGameMenu(), 0);
    EXPECT_EQ(stepsLeft(), 0u);
    // Grey disabled pictures (0x90, 0xA0) never light under the mouse; item 3 shows the extras
    // pictures (green, normal 0x40); the others their normal blue-ish pictures.
    EXPECT_EQ(hovered, (std::vector<int32_t>{0x90, 0xA0, 0xD0, 0x40, 0xF0}));
    EXPECT_EQ(keyed, (std::vector<int32_t>{0x90, 0xA0, 0x22, 0x40, 0xF0})) << "the focus stays on item 2";
    EXPECT_FALSE(gameState().message.tickSuspended);
    EXPECT_EQ(gameState().exitCode, ExitCode::Running);
}

TEST_F(Screens, MenuItemsSetTheExitCodes) {
    start();
    const int32_t mx = 300, my = 200;
    move(mx, my);
    lmfWait(kFrameMicros, nullptr);
    int32_t x = 0, y = 0;
    inGameMenuPlacement(mx, my, 188, 216, &x, &y);
    const int32_t yesX = kDialogX + 87 + 60, yesY = kDialogY + 121 + 18;
    const int32_t noX = kDialogX + 87 + 128 + 60;
    // Item 4 (end the game), answered no, then yes; item 3 (title) answered yes.
    for (auto [item, answerX, expected] : {std::tuple{4, noX, 0}, std::tuple{4, yesX, 3}, std::tuple{3, yesX, 2}}) {
        gameState().exitCode = ExitCode::Running;
        then([] { return openScreen(kInGameMenuDepth) != nullptr; }, 2,
             [this, x, y, item] { click(x + 90, y + 48 + 32 * item + 10); }, "item");
        then([] { return openScreen(kDialogDepth) != nullptr; }, 2, [this, answerX, yesY] { click(answerX, yesY); },
             "answer");
        then([] { return openScreen(kInGameMenuDepth) == nullptr; }, 2, [this, mx, my] { move(mx, my); }, "back");
        EXPECT_EQ(runInGameMenu(), expected) << item;
    }
    EXPECT_EQ(gameState().exitCode, ExitCode::ToTitle);
    // Auto mode on: the right click only stops it.
    gameState().message.autoMode = true;
    EXPECT_EQ(runInGameMenu(), 0);
    EXPECT_FALSE(gameState().message.autoMode);
    EXPECT_EQ(stepsLeft(), 0u);
}

TEST_F(Screens, ThumbnailNeverShowsTheCursor) {
    start();
    lmfIMAGE* grey = new lmfIMAGE(800, 600);
    std::memset(grey->pixels, 0x40, static_cast<size_t>(grey->byteSize));
    AddSprite(mainScreen, 0, 0, 0, grey, 0);
    lmfImageRelease(grey);
    refreshScreen();
    captureThumbnail();
    const std::vector<uint8_t> plain = capturedThumbnail();
    ASSERT_EQ(plain.size(), 36918u);
    moveCursorSprite(403, 300);
    setCursorSpriteVisible(true);
    refreshScreen();
    ASSERT_TRUE(cursorSpriteVisible());
    EXPECT_NE(screenshot(), [] {
        setCursorSpriteVisible(false);
        std::vector<uint8_t> shot = UiTest::screenshot();
        setCursorSpriteVisible(true);
        return shot;
    }()) << "the cursor shows on screen";
    captureThumbnail();
    EXPECT_EQ(capturedThumbnail(), plain) << "but not in the thumbnail";
    EXPECT_TRUE(cursorSpriteVisible()) << "and shows again afterwards";
    freeThumbnail();
    EXPECT_TRUE(capturedThumbnail().empty());
}

TEST_F(Screens, PointerSpriteHidesForControllerButtonsAndTouchAndReturnsWithTheMouse) {
    start();
    move(400, 300);
    lmfWait(0, nullptr);
    pollDirectionKeys();
    setCursorSpriteVisible(true);
    ASSERT_TRUE(cursorSpriteVisible());
    padConnected(5, "test pad");
    struct Case {
        const char* what;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"a controller button", [] {
             padButtonInput(5, padButtonFromName("a"), true);
             padButtonInput(5, padButtonFromName("a"), false);
         }},
        {"a tap", [] {
             touchInput(TouchPhase::Down, 1, 200, 200);
             touchInput(TouchPhase::Up, 1, 200, 200);
         }},
    };
    int32_t x = 400;
    for (const Case& c : cases) {
        c.use();
        lmfWait(0, nullptr);
        // As every screen and the cursor tick do each frame.
        pollDirectionKeys();
        setCursorSpriteVisible(true);
        EXPECT_FALSE(cursorSpriteVisible()) << c.what;
        // The end of a fade-in that had it suppressed does not bring it back either.
        setCursorSpriteSuppressed(true);
        setCursorSpriteSuppressed(false);
        EXPECT_FALSE(cursorSpriteVisible()) << c.what << ", after a suppression";
        noteMouseInput();
        move(x += 10, 310);
        lmfWait(0, nullptr);
        pollDirectionKeys();
        setCursorSpriteVisible(true);
        EXPECT_TRUE(cursorSpriteVisible()) << c.what << ", then the mouse";
    }
}

// No dialog on mainScreen, not even fading out.
bool dialogGone() {
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next)
        if (s->z == kDialogDepth) return false;
    return true;
}

// A slot that cannot be written: the player is told in a notice, the screen stays open with the
// old file as it was, and another slot can be tried.
TEST_F(Screens, FailedSaveSaysSoAndKeepsTheScreenAndTheOldSlot) {
    start();
    setSaveLoadPage(0);
    writeFileText(saves / "ncsv00.sav", "the bytes of an older save");
    const std::vector<uint8_t> old = readFileBytes(saves / "ncsv00.sav");
    // Files may not grow past 64 bytes, as on a full disk (the signal ignored, writes say EFBIG).
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto roomAgain = [before] {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_DFL);
    };
    const auto rowX = [](int32_t row) { return slotCursorX(row) + 60; };
    const auto rowY = [](int32_t row) { return slotCursorY(row) + 10; };
    const auto yes = [this] { click(kDialogX + 87 + 60, kDialogY + 121 + 18); };
    bool noticeSeen = false;
    then([] { return openScreen(kSaveLoadDepth) != nullptr; }, 2, [&] { click(rowX(0), rowY(0)); }, "select slot 1");
    then([] { return true; }, 4, [&] { click(rowX(0), rowY(0)); }, "act on slot 1");
    then([] { return openScreen(kDialogDepth) != nullptr; }, 2, yes, "overwrite: yes");
    then(dialogGone, 0, [] {}, "the question goes");
    then([] { return openScreen(kDialogDepth) != nullptr; }, 2, [&] {
        noticeSeen = true;
        writeScreenshotPng(screenshot(), "save_failed_notice");
        roomAgain();
        // The notice's one button sits in the middle of the dialog.
        click(kDialogX + 211, kDialogY + 121 + 18);
    }, "notice: ok");
    then([] { return openScreen(kSaveLoadDepth) != nullptr && dialogGone(); }, 4, [&] { click(rowX(1), rowY(1)); },
         "select slot 2");
    then([] { return true; }, 4, [&] { click(rowX(1), rowY(1)); }, "act on slot 2");
    then([] { return openScreen(kDialogDepth) != nullptr; }, 2, yes, "save: yes");
    const int32_t result = runSaveLoadScreen(true);
    roomAgain();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(noticeSeen);
    EXPECT_EQ(readFileBytes(saves / "ncsv00.sav"), old) << "the old slot is byte for byte as it was";
    EXPECT_TRUE(std::filesystem::is_regular_file(saves / "ncsv01.sav")) << "the second slot was saved";
    EXPECT_TRUE(noScreens());
}

// Keyboard use after the mouse rested on the return button: Down then Enter act on a slot.
TEST_F(Screens, KeyboardInTheSlotAreaIgnoresTheTabFocusOfTheMouse) {
    start();
    bool dialogSeen = false;
    then([] { return openScreen(kSaveLoadDepth) != nullptr; }, 2, [this] { move(kReturnX + 20, kReturnY + 10); },
         "rest on return");
    then([] { return true; }, 6, [this] { key(40); }, "down");
    then([] { return true; }, 4, [this] { key(13); }, "enter");
    // Save into an empty slot? The keyboard's answer is no, and the screen stays.
    then([] { return openScreen(kDialogDepth) != nullptr; }, 3, [&] {
        dialogSeen = true;
        key(13);
    }, "dialog: no");
    then([] { return openScreen(kSaveLoadDepth) != nullptr && dialogGone(); }, 4, [this] { key(27); }, "escape");
    EXPECT_EQ(runSaveLoadScreen(true), 0);
    EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
    EXPECT_TRUE(dialogSeen) << "Enter acted on the slot, not on the return button";
}

// What a quit that unwinds through a screen must leave: the program's quit handler throws, and
// every sprite the screen put on mainScreen goes with it, as does what it held of the game.
struct QuitUnwinds {};
[[noreturn]] void throwingQuitHandler() { throw QuitUnwinds{}; }

std::set<lmfSPRITE*> mainScreenSprites() {
    std::set<lmfSPRITE*> sprites;
    for (lmfSPRITE* s = mainScreen->sprites; s; s = s->next) sprites.insert(s);
    return sprites;
}

TEST_F(Screens, AQuitUnwindingThroughAScreenLeavesNothingOfIt) {
    struct Case {
        const char* name;
        std::function<void()> run;
        int32_t depth;  // of the screen's canvas sprite once it is open
    };
    const Case cases[] = {
        {"confirmation dialog", [] { runConfirmDialog(kPromptLoad); }, kDialogDepth},
        {"notice", [] { runNoticeDialog("a", "b"); }, kDialogDepth},
        {"in-game menu", [] { runInGameMenu(); }, kInGameMenuDepth},
        {"save/load screen", [] { runSaveLoadScreen(true); }, kSaveLoadDepth},
        {"configuration", ConfigurationScreen, kConfigurationDepth},
        {"backlog", BacklogScreen, kBacklogDepth},
        {"gallery", [] { GalleryMode(); }, kGalleryCanvasDepth},
        {"extra scenarios", [] { ExtraScenarioMode(); }, 0},
    };
    start();
    lmfSetQuitHandler(throwingQuitHandler);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        threadContext().quitting = 0;
        gameState().message.tickSuspended = false;
        freeThumbnail();
        move(400, 300);
        lmfWait(kFrameMicros, nullptr);
        const std::set<lmfSPRITE*> before = mainScreenSprites();
        const int32_t depth = c.depth;
        // Quits once the screen is open and no black fade of the game's runs over it.
        then([depth] { return openScreen(depth) != nullptr && !fadeOverlaySprite(); }, 2, [] { postQuitMessage(0); },
             c.name);
        bool unwound = false;
        try {
            c.run();
        } catch (const QuitUnwinds&) {
            unwound = true;
        }
        EXPECT_TRUE(unwound);
        EXPECT_EQ(stepsLeft(), 0u) << stuckAt();
        EXPECT_EQ(mainScreenSprites(), before);
        EXPECT_FALSE(gameState().message.tickSuspended) << "the game's clock runs again";
        EXPECT_TRUE(capturedThumbnail().empty()) << "the thumbnail taken for the slots is let go";
    }
    lmfSetQuitHandler(nullptr);
    threadContext().quitting = 0;
}

}  // namespace

