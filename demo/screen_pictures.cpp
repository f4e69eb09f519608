// The screens' pictures: the message window and choice boxes, the title, the menu, the
// configuration, the backlog, the confirmation dialog, save and load, and the extras gallery.
#include <string>

#include "demo/asset_families.h"
#include "demo/look.h"
#include "demo/output.h"
#include "demo/story_pictures.h"
#include "text/codepage.h"

namespace {

// Draws a picture over the canvas at (x, y), blending by its alpha.
void overlay(Canvas& onto, const Canvas& picture, int32_t x, int32_t y) {
    for (int32_t j = 0; j < picture.height; ++j)
        for (int32_t i = 0; i < picture.width; ++i)
            if (x + i >= 0 && x + i < onto.width && y + j >= 0 && y + j < onto.height)
                onto.blend(x + i, y + j, picture.pixels[static_cast<size_t>(j) * picture.width + i]);
}

}  // namespace

void messageWindow() {
    // The window: 800 x 185 at (0, 415); text lines from (45, 57), 32 apart; the name plate
    // centred at x 123, y 10; buttons at x 774.
    for (int32_t style = 0; style < 2; ++style) {
        Canvas c(800, 185);
        c.roundRect(10, 34, 780, 148, 14, style == 0 ? 0xF4F8F2E6 : 0xF0DCE4F0);  // the text is dark in both styles
        c.roundRect(14, 38, 772, 140, 12, style == 0 ? 0x00000000 : 0x00000000);
        c.frame(16, 40, 768, 136, 2, style == 0 ? 0xFFB89870 : 0xFF6A7A9A);
        c.roundRect(33, 4, 180, 32, 10, style == 0 ? 0xF0E8D0A8 : 0xF0C8D0E0);   // name plate
        c.frame(33, 4, 180, 32, 1, 0xFF8A6A4A);
        png("system", setName("message_", style == 0 ? 0 : 13), c);
    }
    // Auto, skip read text, skip to the choice, back to the previous choice, backlog, hide.
    const char* captions[6] = {"自", "快", "跳", "返", "记", "隐"};
    const int32_t heights[6] = {20, 20, 20, 20, 16, 16};
    for (int32_t b = 0; b < 6; ++b) {
        png("system", setName("message_", 1 + b), button(22, heights[b], captions[b], Look::Highlight, 14));
        png("system", setName("message_", 7 + b), button(22, heights[b], captions[b], Look::Normal, 14));
    }
    // Choice boxes: at x 121, 40 apart.
    Canvas plain(558, 34);
    plain.roundRect(0, 0, 558, 34, 12, 0xE0F8F2E6);
    plain.frame(6, 2, 546, 30, 1, 0x80B89870);
    png("system", "select_01", plain);
    Canvas lit(558, 34);
    lit.roundRect(0, 0, 558, 34, 12, 0xF0FFE2A8);
    lit.frame(6, 2, 546, 30, 2, kGold);
    png("system", "select_02", lit);
}

void titlePictures() {
    Canvas logo = backdrop(800, 600, "", 0xFF101830, 0xFF3A2A4A);
    logo.text(font(48), "星灯之夜", 260, 220, kGold);
    logo.text(font(20), "一个小小的示范故事", 300, 300, 0xFFE0E0F0);
    png("system", "startmenu_00", logo);
    Canvas second = backgroundNight();
    second.text(font(48), "星灯之夜", 260, 140, kGold);
    png("system", "startmenu_01", second);
    const char* captions[6] = {"开始游戏", "读取进度", "环境设定", "鉴赏模式", "特别剧本", "结束游戏"};
    Canvas menu = backgroundNight();
    menu.text(font(40), "星灯之夜", 110, 178, kGold);  // under the moon, above the buttons
    for (int32_t i = 0; i < 6; ++i) menu.textCentred(font(20), captions[i], 120, 248 + 32 * i, 200, 30, 0xFFF0F0F8);
    png("system", "startmenu_02", menu);
    for (int32_t i = 0; i < 6; ++i) {
        png("system", setName("startmenu_", 3 + i), button(200, 30, captions[i], Look::Highlight));
        // The disabled mark lies over the backdrop's caption: an opaque dark bar with the caption
        // dimmed, so the bright one underneath does not show through.
        Canvas mark(200, 30);
        mark.roundRect(0, 0, 200, 30, 10, 0xFF1A2242);
        mark.textCentred(font(20), captions[i], 0, 0, 200, 30, 0xFF5C6488);
        png("system", setName("startmenu_", 9 + i), mark);
    }
    // Warning sequence and the call scene.
    Canvas a(800, 600, 0xFFFFFFFF);
    a.textCentred(font(32), "示范游戏", 0, 220, 800, 60, kInk);
    a.textCentred(font(20), "本游戏中的人物与情节均为虚构", 0, 300, 800, 40, kInk);
    png("system", "a", a);
    Canvas b(800, 600, 0xFF101828);
    b.textCentred(font(28), "星灯工作室", 0, 260, 800, 60, kGold);
    png("system", "b", b);
    Canvas warn(800, 600, 0xFF000000);
    warn.textCentred(font(24), "注意", 0, 200, 800, 40, 0xFFFF8060);
    warn.textCentred(font(20), "请在明亮的房间里，保持适当的距离游玩。", 0, 260, 800, 40, kWhite);
    warn.textCentred(font(20), "长时间游玩时，请适当休息。", 0, 300, 800, 40, kWhite);
    png("system", "warn", warn);
    Canvas cb = backgroundRoom();
    cb.roundRect(220, 512, 360, 56, 16, 0xD8F8F2E6);  // a light band: the floor is too dark for ink
    cb.textCentred(font(24), "……喂？听得到吗？", 0, 520, 800, 40, kInk);
    png("system", "cb", cb);
    // The cursor: a small arrow.
    Canvas cursor(24, 24);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x <= y * 2 / 3; ++x) cursor.blend(x + 1, y + 1, x == 0 || x == y * 2 / 3 || y == 19 ? 0xFF202020 : 0xFFFFF4D0);
    png("system", "nctr_cursor", cursor);
}

void menuPictures() {
    const char* items[5] = {"保存进度", "读取进度", "环境设定", "返回标题", "结束游戏"};
    Canvas frame(188, 224);
    frame.roundRect(0, 0, 188, 224, 14, 0xF0F8F2E6);
    frame.frame(4, 4, 180, 216, 1, kPanelEdge);
    frame.textCentred(font(20), "菜单", 0, 10, 188, 30, kInk);
    png("system", "menu_00", frame);
    for (int32_t i = 0; i < 5; ++i) {
        png("system", setName("menu_", 1 + i), button(188, 32, items[i], Look::Highlight));
        png("system", setName("menu_", 6 + i), button(188, 32, items[i], Look::Normal));
    }
    png("system", "menu_11", button(188, 32, items[0], Look::Disabled));
    png("system", "menu_12", button(188, 32, items[1], Look::Disabled));
    png("system", "menu_13", button(188, 32, "返回鉴赏", Look::Normal));
    png("system", "menu_14", button(188, 32, "返回鉴赏", Look::Highlight));
}

void configurationPictures() {
    Canvas back = backdrop(800, 583, "环境设定");
    back.roundRect(60, 90, 680, 400, 16, 0xE0F8F2E6);
    const char* rows[8] = {"文字速度", "自动速度", "特效", "画面", "语音音量", "音乐音量", "音效音量", "主角语音"};
    // Rows: the controls' top on screen minus the picture's 17-pixel offset. Slider rows centre
    // on their 22-pixel buttons, choice rows on their 30-pixel buttons.
    const int32_t rowY[8] = {117, 157, 191, 231, 277, 317, 357, 391};
    const bool slider[8] = {true, true, false, false, true, true, true, false};
    for (int32_t i = 0; i < 8; ++i) {
        int32_t w = 0, h = 0;
        textSize(font(20), rows[i], &w, &h);
        back.text(font(20), rows[i], 110, rowY[i] + ((slider[i] ? 22 : 30) - h) / 2, kInk);
    }
    // The tracks run under the knob's centre (x 404 to 636) between the -/+ buttons.
    for (int32_t y : {117, 157, 277, 317, 357}) back.roundRect(400, y + 7, 244, 8, 4, 0xFFB8A080);
    png("system", "configu_00", back, "lzvarint");
    struct Button {
        int32_t w, h;
        const char* caption;
    };
    // The -/+ buttons are 16 wide: the knob's track starts right after the - button (x 396).
    const Button buttons[18] = {{16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"},
                                {16, 22, "－"}, {16, 22, "＋"}, {16, 22, "－"}, {16, 22, "＋"}, {88, 30, "开启"}, {88, 30, "关闭"},
                                {88, 30, "全屏"}, {88, 30, "窗口"}, {88, 30, "播放"}, {88, 30, "静音"}, {120, 32, "恢复默认"},
                                {120, 32, "返回"}};
    for (int32_t b = 0; b < 18; ++b) {
        const Button& at = buttons[b];
        const int32_t text = b < 10 ? 16 : 20;
        png("system", setName("configu_", b + 1), button(at.w, at.h, at.caption, Look::Highlight, text));
        png("system", setName("configu_", b + 25), button(at.w, at.h, at.caption, Look::Normal, text));
        if (b >= 10 && b <= 15) png("system", setName("configu_", b + 9), button(at.w, at.h, at.caption, Look::Selected, text));
    }
    // The knob: a 16 x 26 pill at y 132 + 40 n, centred on the 22-pixel rows at y 134 + 40 n.
    Canvas knob(16, 26);
    knob.roundRect(0, 0, 16, 26, 7, 0xFF6A4A2A);
    knob.roundRect(3, 3, 10, 20, 5, 0xFFF8E0B0);
    png("system", "dragbutton_c_00", knob);
    knob.roundRect(3, 3, 10, 20, 5, kGold);
    png("system", "dragbutton_c_01", knob);
}

void backlogPictures() {
    // 800 x 563 at (0, 37). Twelve rows of ink text between screen y 117 (the top row's rubies)
    // and 499 on an opaque paper panel; the buttons at x 774 (y 96 to 136 and 452 to 512) and the
    // knob (x 770, y 136 to 448) in the column on the right, over a groove.
    Canvas back = backdrop(800, 563, "", 0xF82C3E66, 0xF810182A);
    back.text(font(24), "文字记录", 40, 14, kGold);
    back.roundRect(22, 58, 738, 428, 14, 0xFF8A6A4A);            // screen y 95..523
    back.roundRect(24, 60, 734, 424, 12, 0xFFF6F0E4);
    back.roundRect(764, 52, 36, 474, 10, 0x50FFFFFF);            // the column, screen y 89..526
    back.roundRect(781, 102, 8, 306, 4, 0xFF3A4A6A);             // the groove, screen y 139..445
    png("system", "backlog_00", back);
    const char* captions[5] = {"⇞", "↑", "↓", "⇟", "返"};
    const char* fallback[5] = {"顶", "上", "下", "底", "返"};
    for (int32_t b = 0; b < 5; ++b) {
        std::string gbk;
        const std::string caption = utf8ToGbk(captions[b], gbk) ? captions[b] : fallback[b];
        png("system", setName("backlog_", 1 + b), button(22, 20, caption, Look::Highlight, 14));
        png("system", setName("backlog_", 6 + b), button(22, 20, caption, Look::Normal, 14));
    }
    Canvas knob(30, 20);
    knob.roundRect(0, 0, 30, 20, 6, 0xFF6A4A2A);
    knob.roundRect(2, 2, 26, 16, 5, 0xFFD8C0A0);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_00", knob);
    knob.roundRect(2, 2, 26, 16, 5, kGold);
    knob.rect(9, 7, 12, 1, 0xFF6A4A2A);
    knob.rect(9, 10, 12, 1, 0xFF6A4A2A);
    png("system", "dragbutton_b_01", knob);
}

void dialogPictures() {
    Canvas back(422, 226);
    back.roundRect(0, 0, 422, 226, 16, 0xF8F8F2E6);
    back.frame(6, 6, 410, 214, 2, kPanelEdge);
    back.text(font(16), "确认", 20, 16, kPanelEdge);
    png("system", "dialog_00", back);
    png("system", "dialog_01", button(120, 36, "是", Look::Highlight));
    png("system", "dialog_02", button(120, 36, "否", Look::Highlight));
    png("system", "dialog_03", button(120, 36, "是", Look::Normal));
    png("system", "dialog_04", button(120, 36, "否", Look::Normal));
}

void saveLoadPictures() {
    Canvas back = backdrop(800, 533, "");
    // A dark panel: the screen writes the slot labels and preview lines in white.
    back.roundRect(90, 90, 490, 380, 14, 0xD0202A40);
    back.roundRect(96, 238, 478, 146, 10, 0x40000000);
    png("system", "save_load_00", back, "lzvarint");
    for (int32_t k = 0; k < 4; ++k) {
        const std::string caption = "第" + std::to_string(k + 1) + "页";
        png("system", setName("save_load_", 1 + k), button(140, 32, caption, Look::Highlight));
        png("system", setName("save_load_", 6 + k), button(140, 32, caption, Look::Mark));
        png("system", setName("save_load_", 13 + k), button(140, 32, caption, Look::Normal));
    }
    png("system", "save_load_05", button(160, 34, "返回", Look::Highlight));
    png("system", "save_load_17", button(160, 34, "返回", Look::Normal));
    Canvas title(330, 40);
    title.roundRect(0, 0, 330, 40, 12, 0xE0F8F2E6);
    title.textCentred(font(24), "读取进度", 0, 0, 330, 40, kInk);
    png("system", "save_load_10", title);
    title.roundRect(0, 0, 330, 40, 12, 0xFFF8F2E6);
    title.textCentred(font(24), "保存进度", 0, 0, 330, 40, kInk);
    png("system", "save_load_11", title);
    Canvas cursor(228, 22);
    cursor.roundRect(0, 0, 228, 22, 6, 0x90E8B04A);
    png("system", "save_load_12", cursor);
}

// The gallery screens have no pictures for their buttons at rest: the backdrops carry them.
void galleryPictures() {
    Canvas cg = backdrop(800, 600, "CG鉴赏");
    cg.roundRect(70, 140, 530, 250, 12, 0x30FFFFFF);
    for (int32_t k = 0; k < 6; ++k)
        overlay(cg, button(120, 32, "第" + std::to_string(k + 1) + "页", Look::Normal), 616, 152 + 40 * k);
    overlay(cg, button(140, 36, "音乐鉴赏", Look::Normal), 248, 424);
    overlay(cg, button(140, 36, "回想模式", Look::Normal), 400, 424);
    overlay(cg, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_cg_00", cg, "lze");
    for (int32_t k = 0; k < 6; ++k) {
        const std::string caption = "第" + std::to_string(k + 1) + "页";
        png("system", setName("omake_cg_", 1 + k), button(120, 32, caption, Look::Highlight));
        png("system", setName("omake_cg_", 10 + k), button(120, 32, caption, Look::Mark));
    }
    png("system", "omake_cg_07", button(140, 36, "音乐鉴赏", Look::Highlight));
    png("system", "omake_cg_08", button(140, 36, "回想模式", Look::Highlight));
    png("system", "omake_cg_09", button(140, 36, "返回", Look::Highlight));
    Canvas locked(96, 72);
    locked.roundRect(0, 0, 96, 72, 6, 0xFF303848);
    locked.textCentred(font(20), "？", 0, 0, 96, 72, kGrey);
    png("system", "omake_cg_16", locked);
    locked.frame(0, 0, 96, 72, 3, kGold);
    png("system", "omake_cg_18", locked);
    Canvas unseen(800, 600, 0xFF101018);
    unseen.textCentred(font(28), "尚未观看", 0, 270, 800, 60, kGrey);
    png("system", "omake_cg_17", unseen);

    // The backdrop shows the fixed captions; the pictures are the highlights and marks.
    Canvas music = backdrop(800, 600, "音乐鉴赏");
    music.roundRect(76, 142, 512, 260, 12, 0x30FFFFFF);
    overlay(music, button(120, 32, "第1页", Look::Normal), 616, 152);
    overlay(music, button(120, 32, "第2页", Look::Normal), 616, 192);
    overlay(music, button(140, 36, "CG鉴赏", Look::Normal), 96, 424);
    overlay(music, button(140, 36, "回想模式", Look::Normal), 400, 424);
    overlay(music, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_music_00", music, "lze");
    png("system", "omake_music_01", button(120, 32, "第1页", Look::Highlight));
    png("system", "omake_music_02", button(120, 32, "第2页", Look::Highlight));
    png("system", "omake_music_03", button(140, 36, "CG鉴赏", Look::Highlight));
    png("system", "omake_music_04", button(140, 36, "回想模式", Look::Highlight));
    png("system", "omake_music_05", button(140, 36, "返回", Look::Highlight));
    png("system", "omake_music_06", button(120, 32, "第1页", Look::Mark));
    png("system", "omake_music_07", button(120, 32, "第2页", Look::Mark));
    for (int32_t t = 0; t < 21; ++t) {
        const std::string caption = "第" + std::to_string(t + 1) + "首";
        png("system", setName("omake_music_", 8 + t), button(240, 32, caption, Look::Normal));
        png("system", setName("omake_music_", 29 + t), button(240, 32, caption, Look::Highlight));
    }

    Canvas remin = backdrop(800, 600, "回想模式");
    remin.roundRect(82, 130, 636, 270, 12, 0x30FFFFFF);
    overlay(remin, button(140, 36, "CG鉴赏", Look::Normal), 96, 424);
    overlay(remin, button(140, 36, "音乐鉴赏", Look::Normal), 248, 424);
    overlay(remin, button(140, 36, "返回", Look::Normal), 552, 424);
    png("system", "omake_remin_00", remin, "lze");
    png("system", "omake_remin_01", button(140, 36, "CG鉴赏", Look::Highlight));
    png("system", "omake_remin_02", button(140, 36, "音乐鉴赏", Look::Highlight));
    png("system", "omake_remin_03", button(140, 36, "返回", Look::Highlight));
    for (int32_t k = 0; k < 15; ++k) {
        const std::string caption = "回想 " + std::to_string(k + 1);
        png("system", setName("omake_remin_", 4 + k), button(200, 44, caption, Look::Normal));
        png("system", setName("omake_remin_", 19 + k), button(200, 44, caption, Look::Highlight));
    }
    png("system", "omake_remin_34", button(200, 44, "未开启", Look::Disabled));
    png("system", "omake_remin_35", button(200, 44, "未开启", Look::Disabled));

    Canvas scenario = backdrop(800, 600, "特别剧本");
    const int32_t hit[5][4] = {{304, 48, 260, 64}, {392, 120, 260, 64}, {448, 192, 292, 64}, {480, 264, 276, 64}, {608, 512, 148, 40}};
    const char* names[5] = {"特别篇一　灯", "特别篇二　雨", "特别篇三　雪", "特别篇四　星", "返回"};
    for (int32_t k = 0; k < 5; ++k) {
        scenario.roundRect(hit[k][0], hit[k][1], hit[k][2], hit[k][3], 14, 0x50FFFFFF);
        scenario.textCentred(font(22), names[k], hit[k][0], hit[k][1], hit[k][2], hit[k][3], kWhite);
    }
    png("system", "omake_scenario_00", scenario, "lze");
    const int32_t highlight[4][2] = {{118, 52}, {238, 126}, {317, 197}, {321, 269}};
    for (int32_t k = 0; k < 4; ++k) {
        // The highlight covers the item's hit rectangle from its own position.
        const int32_t w = hit[k][0] + hit[k][2] - highlight[k][0], h = hit[k][1] + hit[k][3] - highlight[k][1];
        Canvas c(w, h);
        c.roundRect(hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3], 14, 0xF0FFE2A8);
        c.textCentred(font(22), names[k], hit[k][0] - highlight[k][0], hit[k][1] - highlight[k][1], hit[k][2], hit[k][3],
                      0xFF6A2A10);
        png("system", setName("omake_scenario_", 1 + k), c);
        Canvas description(270, 300);
        description.roundRect(0, 0, 270, 300, 12, 0xE0F8F2E6);
        description.text(font(20), names[k], 16, 16, kInk);
        description.text(font(16), "林晓与苏晴的", 16, 60, kInk);
        description.text(font(16), "另一个夜晚。", 16, 84, kInk);
        png("system", setName("omake_scenario_", 5 + k), description);
    }
    // Locked items: a dark plate over the item's place, its name dimmed under a lock.
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t w = hit[k][2], h = hit[k][3];
        Canvas c(w, h);
        c.roundRect(0, 0, w, h, 14, 0xFF1A2242);
        c.roundRect(2, 2, w - 4, h - 4, 12, 0xFF232C50);
        c.textCentred(font(22), names[k], 36, 0, w - 36, h, 0xFF5C6488);
        c.ellipse(25, h / 2 - 5, 6, 7, 0xFF8A92B4);          // the lock: shackle, body, keyhole
        c.ellipse(25, h / 2 - 5, 3.5, 4.5, 0xFF232C50);
        c.roundRect(16, h / 2 - 3, 18, 14, 3, 0xFF8A92B4);
        c.rect(24, h / 2 + 2, 2, 5, 0xFF232C50);
        png("system", setName("omake_scenario_", 10 + k), c);
    }
    Canvas back(148, 44);
    back.roundRect(0, 0, 148, 40, 12, 0xF0FFE2A8);
    back.textCentred(font(22), "返回", 0, 0, 148, 40, 0xFF6A2A10);
    png("system", "omake_scenario_09", back);
}
