// The save/load screen.
#include "ui/save_load_screen.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include "game/cursor.h"
#include "game/system_file.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "res/stream.h"
#include "sound/channels.h"
#include "text/codepage.h"
#include "ui/confirm_dialog.h"
#include "ui/screen_kit.h"

namespace {

int32_t currentPage = 0;

constexpr const char* kSet = "save_load_";
constexpr FadeSteps kFade{20, 20, true};
constexpr int32_t kFontHeight = 16;
constexpr int32_t kThumbX = 100;
constexpr int32_t kThumbY = 316;
constexpr int32_t kPreviewX = 252;
constexpr int32_t kPreviewY = 328;
constexpr int32_t kReturnButton = 4;

std::string toGbk(const char* utf8) {
    std::string gbk;
    utf8ToGbk(utf8, gbk);
    return gbk;
}
const std::string& chapterFormat() {
    static const std::string text = toGbk("第%02d话");
    return text;
}
const std::string& summerText() {
    static const std::string text = toGbk("暑假");
    return text;
}
const std::string& damagedText() {
    static const std::string text = toGbk("存档损坏");
    return text;
}
const std::string& ellipsis() {
    static const std::string text = toGbk("…");
    return text;
}

constexpr std::pair<SaveFailure, const char*> kFailureReasons[] = {
    {SaveFailure::SavingOff, "存档功能已关闭"},          // saving is off
    {SaveFailure::DiskFull, "磁盘空间已满"},             // the disk is full
    {SaveFailure::NotWritable, "存档文件夹不可写入"},    // the save folder cannot be written
    {SaveFailure::FolderMissing, "存档文件夹不存在"},    // the save folder is gone
    {SaveFailure::NotAFile, "存档位置被其他文件占用"},   // something else sits at the slot's name
    {SaveFailure::WriteError, "写入时发生错误"},         // the disk reported an error
};

bool leadByte(uint8_t c) { return c >= 0x81 && c <= 0xFE; }

struct SlotRecord {
    SlotHeader header;
    lmfSPRITE* label = nullptr;
    lmfSPRITE* thumbnail = nullptr;
    std::array<lmfSPRITE*, 3> lines{};
};

void showPreview(SlotRecord& record, bool shown) {
    if (record.thumbnail) lmfSpriteShow(record.thumbnail, shown);
    for (lmfSPRITE* line : record.lines)
        if (line) lmfSpriteShow(line, shown);
}

}  // namespace

std::string saveFailureHeadline() { return toGbk("无法保存记录"); }

std::string saveFailureReason(SaveFailure failure) {
    for (const auto& [kind, text] : kFailureReasons)
        if (kind == failure) return toGbk(text);
    return toGbk("写入时发生错误");
}

int32_t saveLoadPage() { return currentPage; }
void setSaveLoadPage(int32_t page) { currentPage = page >= 0 && page < kSlotPages ? page : 0; }

std::string slotLabel(int32_t slot, const SlotHeader& header) {
    char text[96];
    if (header.damaged) {
        std::snprintf(text, sizeof text, "%2d.----/--/-- --:-- %s", slot + 1, damagedText().c_str());
        return text;
    }
    if (!header.used) {
        std::snprintf(text, sizeof text, "%2d.----/--/-- --:-- ------", slot + 1);
        return text;
    }
    const std::time_t when = static_cast<std::time_t>(header.saveTime);
    std::tm local{};
    localtime_r(&when, &local);
    std::snprintf(text, sizeof text, "%2d.%04d/%02d/%02d %02d:%02d ", slot + 1, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    std::string label = text;
    if (header.chapter < 16) {
        std::snprintf(text, sizeof text, chapterFormat().c_str(), header.chapter);
        label += text;
    } else {
        label += summerText();
    }
    return label;
}

std::vector<std::string> previewLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (int32_t line = 0; line < 3 && at < text.size(); ++line) {
        const size_t limit = line == 2 ? 50 : 52;
        std::string out;
        while (at < text.size() && out.size() <= limit) {
            const uint8_t c = static_cast<uint8_t>(text[at]);
            const size_t length = leadByte(c) && at + 1 < text.size() ? 2 : 1;
            out.append(text, at, length);
            at += length;
        }
        if (line == 2 && at < text.size()) out += ellipsis();
        lines.push_back(std::move(out));
    }
    return lines;
}

int32_t runSaveLoadScreen(bool saveMode) {
    writeSystemFile();
    captureThumbnail();
    ScreenFont font(kFontHeight);
    ScreenCanvas canvas;
    canvas.create(800, 600, kFade);
    std::array<SlotRecord, kSaveSlotCount> records{};
    for (int32_t s = 0; s < kSaveSlotCount; ++s) {
        const int32_t row = s % kSlotsPerPage;
        records[static_cast<size_t>(s)].label =
            canvas.addText(font.get(), slotLabel(s, SlotHeader{}).c_str(), kWhiteText, slotLabelX(row), slotLabelY(row), 3, false);
    }
    canvas.addPicture(kSet, 0, 0, 67, 0, true);
    std::array<lmfSPRITE*, 18> pictures{};
    for (int32_t i = 1; i <= 17; ++i) pictures[static_cast<size_t>(i)] = canvas.addPicture(kSet, i, 0, 0, 1, false);
    auto place = [&](int32_t index, int32_t x, int32_t y) {
        if (pictures[static_cast<size_t>(index)]) lmfSpriteMove(pictures[static_cast<size_t>(index)], x, y);
    };
    Button tabs[5];
    std::array<lmfSPRITE*, 4> marks{};
    for (int32_t k = 0; k < 4; ++k) {
        place(1 + k, kPageTabX, pageTabY(k));
        place(6 + k, kPageTabX, pageTabY(k));
        place(13 + k, kPageTabX, pageTabY(k));
        if (pictures[static_cast<size_t>(1 + k)]) lmfSpriteSetZ(canvas.screen(), pictures[static_cast<size_t>(1 + k)], 2);
        tabs[k].highlight = pictures[static_cast<size_t>(1 + k)];
        tabs[k].normal = pictures[static_cast<size_t>(13 + k)];
        marks[static_cast<size_t>(k)] = pictures[static_cast<size_t>(6 + k)];
    }
    place(5, kReturnX, kReturnY);
    place(17, kReturnX, kReturnY);
    tabs[kReturnButton].highlight = pictures[5];
    tabs[kReturnButton].normal = pictures[17];
    place(10, 235, 37);
    place(11, 235, 37);
    lmfSPRITE* cursor = pictures[12];
    for (int32_t i = 13; i <= 17; ++i)
        if (pictures[static_cast<size_t>(i)]) lmfSpriteShow(pictures[static_cast<size_t>(i)], true);
    if (pictures[saveMode ? 11 : 10]) lmfSpriteShow(pictures[saveMode ? 11 : 10], true);
    canvas.show(0, 0, kSaveLoadDepth);

    // The slot files.
    for (int32_t s = 0; s < kSaveSlotCount; ++s) {
        SlotRecord& record = records[static_cast<size_t>(s)];
        record.header = readSlotFileHeader(s);
        if (!record.header.used && !record.header.damaged) continue;
        const int32_t row = s % kSlotsPerPage;
        lmfSPRITE* label = canvas.addText(font.get(), slotLabel(s, record.header).c_str(), kWhiteText, slotLabelX(row),
                                          slotLabelY(row), 3, false);
        if (label) {
            if (record.label) lmfSpriteRemove(record.label);
            record.label = label;
        }
        if (!record.header.used) continue;
        if (!record.header.thumbnail.empty()) {
            StreamRef stream(lmfStreamOpenMemory(record.header.thumbnail.data(),
                                                 static_cast<int32_t>(record.header.thumbnail.size())));
            if (lmfIMAGE* image = lmfImageCreateBmp(stream.get())) {
                record.thumbnail = AddSprite(canvas.screen(), kThumbX, kThumbY, 3, image, 0);
                lmfImageRelease(image);
                lmfSpriteShow(record.thumbnail, false);
            }
        }
        const std::vector<std::string> lines = previewLines(record.header.pageText);
        for (size_t i = 0; i < lines.size(); ++i)
            record.lines[i] = canvas.addText(font.get(), lines[i].c_str(), kScreenTextColour, kPreviewX,
                                             kPreviewY + 24 * static_cast<int32_t>(i), 3, false);
    }

    int32_t page = currentPage;
    auto showPage = [&](int32_t oldPage, int32_t newPage) {
        if (cursor) lmfSpriteShow(cursor, false);
        if (marks[static_cast<size_t>(oldPage)]) lmfSpriteShow(marks[static_cast<size_t>(oldPage)], false);
        if (tabs[oldPage].normal && !tabs[oldPage].lit) lmfSpriteShow(tabs[oldPage].normal, true);
        if (marks[static_cast<size_t>(newPage)]) lmfSpriteShow(marks[static_cast<size_t>(newPage)], true);
        for (int32_t r = 0; r < kSlotsPerPage; ++r) {
            SlotRecord& old = records[static_cast<size_t>(oldPage * kSlotsPerPage + r)];
            if (old.label) lmfSpriteShow(old.label, false);
            showPreview(old, false);
        }
        for (int32_t r = 0; r < kSlotsPerPage; ++r) {
            SlotRecord& fresh = records[static_cast<size_t>(newPage * kSlotsPerPage + r)];
            if (fresh.label) lmfSpriteShow(fresh.label, true);
        }
    };
    showPage(page, page);
    refreshScreen();

    int32_t tabFocus = -1;
    int32_t rowFocus = -1;
    int32_t selected = -1;
    int32_t lastRow = 0;
    bool inTabs = false;
    bool done = false;
    int32_t result = 0;
    const int32_t cursorWidth = cursor ? cursor->rect.right - cursor->rect.left : 0;
    const int32_t cursorHeight = cursor ? cursor->rect.bottom - cursor->rect.top : 0;
    int32_t anchor = 0;
    while (!done) {
        const int32_t frames = lmfWait(kFrameMicros, &anchor);
        if (frames == 0) break;
        const FrameInput input = readFrameInput();
        if (canvas.transparency() > 0) canvas.fadeInStep(frames);

        // Focus.
        if (!input.keyboard) {
            inTabs = false;
            tabFocus = -1;
            for (int32_t k = 0; k < 5 && tabFocus < 0; ++k)
                if (canvas.mouseOver(tabs[k].hitSprite())) tabFocus = k;
            rowFocus = -1;
            for (int32_t r = 0; r < kSlotsPerPage && rowFocus < 0; ++r)
                if (cursor && mouseInRect(slotCursorX(r), slotCursorY(r), slotCursorX(r) + cursorWidth,
                                          slotCursorY(r) + cursorHeight))
                    rowFocus = r;
        } else if (!inTabs) {
            // The slot area holds the focus alone: a tab focus left by the mouse goes.
            tabFocus = -1;
            if (rowFocus < 0) rowFocus = lastRow;
            if (input.direction == 1 && rowFocus > 0) --rowFocus;
            else if (input.direction == 2 && rowFocus < kSlotsPerPage - 1) ++rowFocus;
            else if (input.direction == 3 && rowFocus >= 5) rowFocus -= 5;
            else if (input.direction == 4 && rowFocus < 5) rowFocus += 5;
            else if (input.direction == 4) {
                inTabs = true;
                lastRow = rowFocus;
                rowFocus = -1;
                tabFocus = page;
            }
        } else {
            if (tabFocus < 0) tabFocus = page;
            if (input.direction == 1 && tabFocus > 0) --tabFocus;
            else if (input.direction == 2 && tabFocus < 4) ++tabFocus;
            else if (input.direction == 3) {
                PlaySystemSe(kSeHover);
                inTabs = false;
                tabFocus = -1;
                rowFocus = lastRow;
            }
        }

        // The return button and cancel.
        if (tabs[kReturnButton].setLit(tabFocus == kReturnButton) && tabFocus == kReturnButton) PlaySystemSe(kSeHover);
        if ((input.confirm && tabFocus == kReturnButton) || input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }

        // Page tabs.
        for (int32_t k = 0; k < 4; ++k) {
            if (tabFocus == k && input.confirm) {
                PlaySystemSe(kSeClick);
                if (selected >= 0) showPreview(records[static_cast<size_t>(page * kSlotsPerPage + selected)], false);
                showPage(page, k);
                page = currentPage = k;
                selected = -1;
            }
            Button& tab = tabs[k];
            const bool focused = tabFocus == k;
            if (focused != tab.lit) {
                tab.lit = focused;
                if (tab.highlight) lmfSpriteShow(tab.highlight, focused);
                if (focused) PlaySystemSe(kSeHover);
            }
            if (tab.normal) lmfSpriteShow(tab.normal, !focused && k != page);
        }

        // Rows of the page.
        for (int32_t r = 0; r < kSlotsPerPage && !done; ++r) {
            const int32_t slot = page * kSlotsPerPage + r;
            SlotRecord& record = records[static_cast<size_t>(slot)];
            if (input.confirm && r == rowFocus && r == selected) {
                PlaySystemSe(kSeClick);
                if (saveMode) {
                    const bool taken = record.header.used || record.header.damaged;
                    if (runConfirmDialog(taken ? kPromptOverwrite : kPromptSaveEmpty) == kConfirmYes) {
                        SaveFailure failure = SaveFailure::None;
                        if (writeSaveSlot(slot, &failure)) {
                            done = true;
                        } else {
                            // The old file is untouched; the player may try another slot.
                            runNoticeDialog(saveFailureHeadline().c_str(), saveFailureReason(failure).c_str());
                        }
                    }
                } else if (record.header.used) {
                    if (runConfirmDialog(kPromptLoad) == kConfirmYes) {
                        done = true;
                        if (loadSaveSlot(slot)) result = kLoadedResult;
                    }
                }
                anchor = 0;
                continue;
            }
            if (r == rowFocus && rowFocus != selected && ((input.confirm && !input.keyboard) || input.keyboard)) {
                PlaySystemSe(input.keyboard ? kSeHover : kSeClick);
                if (cursor) {
                    lmfSpriteMove(cursor, slotCursorX(r), slotCursorY(r));
                    lmfSpriteShow(cursor, true);
                }
                if (selected >= 0) showPreview(records[static_cast<size_t>(page * kSlotsPerPage + selected)], false);
                showPreview(record, true);
                selected = rowFocus;
            }
        }
        if (!done) refreshScreen();
    }

    canvas.fadeOut();
    freeThumbnail();
    canvas.destroy();
    lmfWait(kFrameMicros, nullptr);
    return result;
}
