// The save/load screen.
#include "ui/save_load_screen.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include "game/game_state.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/game_input.h"
#include "res/stream.h"
#include "sound/channels.h"
#include "text/codepage.h"
#include "ui/confirm_dialog.h"
#include "ui/screen_memory.h"
#include "ui/screen_settings.h"
#include "widgets/cursor.h"
#include "widgets/screen_kit.h"

namespace {

// Shows the save slots on four pages of ten and lets the player save into one or load from one.
// run drives everything: it writes the system file, captures a thumbnail, builds the canvas with
// build, and uses readSlots to fill labels, thumbnails and preview lines from each slot file's
// header. It then runs a frame loop that moves a focus over the slot rows and five tabs. showPage
// swaps which page's sprites are visible, and the chosen page is stored in the screen memory so
// the next opening starts there.
constexpr const char* kSet = "save_load_";
constexpr FadeSteps kFade{20, 20, effectsOff};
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
const std::string& ellipsis() {
    // Converted once, on first use.
    static const std::string text = toGbk("…");
    return text;
}

// The engine texts of the reasons (their original texts say what each is).
constexpr std::pair<SaveFailure, const char*> kFailureReasons[] = {
    {SaveFailure::SavingOff, "save-failed.saving-off"},
    {SaveFailure::DiskFull, "save-failed.disk-full"},
    {SaveFailure::NotWritable, "save-failed.not-writable"},
    {SaveFailure::FolderMissing, "save-failed.folder-missing"},
    {SaveFailure::NotAFile, "save-failed.not-a-file"},
    {SaveFailure::WriteError, "save-failed.write-error"},
};

// A byte from 0x81 to 0xFE starts a two-byte GBK character; previewLines uses this so a character
// is never cut in half.
bool leadByte(uint8_t c) { return c >= 0x81 && c <= 0xFE; }

template <class Record>
void showPreview(Record& record, bool shown) {
    if (record.thumbnail) lmfSpriteShow(record.thumbnail, shown);
    for (lmfSPRITE* line : record.lines)
        if (line) lmfSpriteShow(line, shown);
}

}  // namespace

std::string saveFailureHeadline() { return engineTextGbk(storyData(), "save-failed"); }

std::string saveFailureReason(SaveFailure failure) {
    for (const auto& [kind, id] : kFailureReasons)
        if (kind == failure) return engineTextGbk(storyData(), id);
    // A failure with no entry, SaveFailure::None among them, reports the write-error text.
    return engineTextGbk(storyData(), "save-failed.write-error");
}

int32_t saveLoadPage() { return screenMemory().saveLoadPage; }
// Out-of-range pages fall back to 0, so both 4 and -1 store page 0.
void setSaveLoadPage(int32_t page) { screenMemory().saveLoadPage = page >= 0 && page < kSlotPages ? page : 0; }

// Slots are numbered from 1 in a field two wide: slot 0 gives " 1." and slot 9 gives "10.".
std::string slotLabel(int32_t slot, const SlotHeader& header) {
    char text[96];
    // The damaged check comes before the used check, so a damaged slot never shows a date.
    if (header.damaged) {
        std::snprintf(text, sizeof text, "%2d.----/--/-- --:-- ", slot + 1);
        return text + engineTextGbk(storyData(), "slot.damaged");
    }
    if (!header.used) {
        std::snprintf(text, sizeof text, "%2d.----/--/-- --:-- ------", slot + 1);
        return text;
    }
    const std::time_t when = static_cast<std::time_t>(header.saveTime);
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
    localtime_r(&when, &local);
    std::snprintf(text, sizeof text, "%2d.%04d/%02d/%02d %02d:%02d ", slot + 1, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    std::string label = text;
    if (header.chapter < 16) {
        // The story data's format holds one number, as the original does.
        const std::string format = engineTextGbk(storyData(), "slot.chapter");
        // The buffer leaves 128 bytes beyond the format for the expanded number.
        std::vector<char> chapter(format.size() + 128);
        std::snprintf(chapter.data(), chapter.size(), format.c_str(), header.chapter);
        label += chapter.data();
    } else {
        label += engineTextGbk(storyData(), "slot.summer");
    }
    return label;
}

std::vector<std::string> previewLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (int32_t line = 0; line < 3 && at < text.size(); ++line) {
        // A line stops only after it has grown past its limit, so a full line holds 53 or 54 bytes
        // (the third 51 or 52). A lead byte at the very end of the text is taken alone.
        const size_t limit = line == 2 ? 50 : 52;
        std::string out;
        while (at < text.size() && out.size() <= limit) {
            const uint8_t c = static_cast<uint8_t>(text[at]);
            const size_t length = leadByte(c) && at + 1 < text.size() ? 2 : 1;
            out.append(text, at, length);
            at += length;
        }
        // The ellipsis goes only on the third line, and only when bytes remain. A short text gives
        // one or two lines, and an empty text gives none.
        if (line == 2 && at < text.size()) out += ellipsis();
        lines.push_back(std::move(out));
    }
    return lines;
}

// Captures on construction and frees on destruction; run keeps one in thumbnail_ from before build
// until after the fade-out.
SaveLoadView::ThumbnailCapture::ThumbnailCapture() { captureThumbnail(); }
SaveLoadView::ThumbnailCapture::~ThumbnailCapture() { freeThumbnail(); }

void SaveLoadView::build() {
    // Every slot first gets a placeholder label from an empty header; readSlots later replaces the
    // labels of used or damaged slots.
    canvas_.create(800, 600, kFade);
    for (int32_t s = 0; s < kSaveSlotCount; ++s) {
        const int32_t row = s % kSlotsPerPage;
        records_[static_cast<size_t>(s)].label =
            canvas_.addText(font_.get(), slotLabel(s, SlotHeader{}).c_str(), kWhiteText, slotLabelX(row), slotLabelY(row), 3, false);
    }
    canvas_.addPicture(kSet, 0, 0, 67, 0, true);
    // Pictures 1 to 17 start hidden at (0, 0) and are moved by place. Picture 0, the background,
    // is added separately and never stored.
    for (int32_t i = 1; i <= 17; ++i) pictures_[static_cast<size_t>(i)] = canvas_.addPicture(kSet, i, 0, 0, 1, false);
    auto place = [this](int32_t index, int32_t x, int32_t y) {
        if (pictures_[static_cast<size_t>(index)]) lmfSpriteMove(pictures_[static_cast<size_t>(index)], x, y);
    };
    for (int32_t k = 0; k < kSlotPages; ++k) {
        place(1 + k, kPageTabX, pageTabY(k));
        place(6 + k, kPageTabX, pageTabY(k));
        place(13 + k, kPageTabX, pageTabY(k));
        // Tab highlights 1 to 4 get depth 2 while pictures 6 to 9 and 13 to 16 at the same spot
        // keep depth 1. Tab k sits at y = 148 + 40k, so tab 2 is at 228.
        if (pictures_[static_cast<size_t>(1 + k)]) lmfSpriteSetZ(canvas_.screen(), pictures_[static_cast<size_t>(1 + k)], 2);
        tabs_[k].highlight = pictures_[static_cast<size_t>(1 + k)];
        tabs_[k].normal = pictures_[static_cast<size_t>(13 + k)];
        marks_[static_cast<size_t>(k)] = pictures_[static_cast<size_t>(6 + k)];
    }
    place(5, kReturnX, kReturnY);
    place(17, kReturnX, kReturnY);
    // The return button is tabs_ entry 4, after the four page tabs.
    tabs_[kReturnButton].highlight = pictures_[5];
    tabs_[kReturnButton].normal = pictures_[17];
    place(10, 235, 37);
    place(11, 235, 37);
    cursor_ = pictures_[12];
    for (int32_t i = 13; i <= 17; ++i)
        if (pictures_[static_cast<size_t>(i)]) lmfSpriteShow(pictures_[static_cast<size_t>(i)], true);
    // Picture 11 is shown in save mode and picture 10 in load mode; never both.
    if (pictures_[saveMode_ ? 11 : 10]) lmfSpriteShow(pictures_[saveMode_ ? 11 : 10], true);
    canvas_.show(0, 0, kSaveLoadDepth);
}

void SaveLoadView::readSlots() {
    for (int32_t s = 0; s < kSaveSlotCount; ++s) {
        SlotRecord& record = records_[static_cast<size_t>(s)];
        record.header = readSlotFileHeader(s);
        // Empty, undamaged slots keep the placeholder label and get no thumbnail or preview.
        if (!record.header.used && !record.header.damaged) continue;
        const int32_t row = s % kSlotsPerPage;
        lmfSPRITE* label = canvas_.addText(font_.get(), slotLabel(s, record.header).c_str(), kWhiteText, slotLabelX(row),
                                           slotLabelY(row), 3, false);
        // The old label is removed only once its replacement exists, so a failed text sprite
        // leaves the placeholder.
        if (label) {
            if (record.label) lmfSpriteRemove(record.label);
            record.label = label;
        }
        // A damaged but unused slot gets only its label.
        if (!record.header.used) continue;
        if (!record.header.thumbnail.empty()) {
            // The header's thumbnail bytes are read as a BMP from memory. The image is released
            // after AddSprite, and the sprite stays hidden until its row is selected.
            StreamRef stream(lmfStreamOpenMemory(record.header.thumbnail.data(),
                                                 static_cast<int32_t>(record.header.thumbnail.size())));
            if (lmfIMAGE* image = lmfImageCreateBmp(stream.get())) {
                record.thumbnail = AddSprite(canvas_.screen(), kThumbX, kThumbY, 3, image, 0);
                lmfImageRelease(image);
                lmfSpriteShow(record.thumbnail, false);
            }
        }
        const std::vector<std::string> lines = previewLines(record.header.pageText);
        // Preview lines stack 24 pixels apart, at y 328, 352 and 376.
        for (size_t i = 0; i < lines.size(); ++i)
            record.lines[i] = canvas_.addText(font_.get(), lines[i].c_str(), kScreenTextColour, kPreviewX,
                                              kPreviewY + 24 * static_cast<int32_t>(i), 3, false);
    }
}

void SaveLoadView::showPage(int32_t oldPage, int32_t newPage) {
    if (cursor_) lmfSpriteShow(cursor_, false);
    if (marks_[static_cast<size_t>(oldPage)]) lmfSpriteShow(marks_[static_cast<size_t>(oldPage)], false);
    if (tabs_[oldPage].normal && !tabs_[oldPage].lit) lmfSpriteShow(tabs_[oldPage].normal, true);
    if (marks_[static_cast<size_t>(newPage)]) lmfSpriteShow(marks_[static_cast<size_t>(newPage)], true);
    // The old page is hidden before the new one is shown, so showPage(p, p), used at opening,
    // leaves page p's labels visible. The slot is page * 10 + row, so page 2, row 3 is slot 23.
    for (int32_t r = 0; r < kSlotsPerPage; ++r) {
        SlotRecord& old = records_[static_cast<size_t>(oldPage * kSlotsPerPage + r)];
        if (old.label) lmfSpriteShow(old.label, false);
        showPreview(old, false);
    }
    for (int32_t r = 0; r < kSlotsPerPage; ++r) {
        SlotRecord& fresh = records_[static_cast<size_t>(newPage * kSlotsPerPage + r)];
        if (fresh.label) lmfSpriteShow(fresh.label, true);
    }
}

int32_t SaveLoadView::run() {
    writeSystemFile();
    thumbnail_.emplace();
    build();
    readSlots();

    const bool saveMode = saveMode_;
    auto& records = records_;
    Button* tabs = tabs_;
    lmfSPRITE* cursor = cursor_;
    // currentPage aliases the screen memory, so a page change outlives the screen; page is the
    // working copy.
    int32_t& currentPage = screenMemory().saveLoadPage;
    int32_t page = currentPage;
    showPage(page, page);
    refreshScreen();

    int32_t tabFocus = -1;
    int32_t rowFocus = -1;
    // selected is the row whose cursor and preview are shown (-1 for none). lastRow is where the
    // keyboard returns from the tabs.
    int32_t selected = -1;
    int32_t lastRow = 0;
    bool inTabs = false;
    bool done = false;
    int32_t result = 0;
    // The cursor picture's size sets every row's mouse rectangle; without a cursor, no row can be
    // hovered.
    const int32_t cursorWidth = cursor ? cursor->rect.right - cursor->rect.left : 0;
    const int32_t cursorHeight = cursor ? cursor->rect.bottom - cursor->rect.top : 0;
    FrameLoop loop;
    while (!done && loop.next()) {
        const FrameInput& input = loop.input();
        if (canvas_.transparency() > 0) canvas_.fadeInStep(loop.frames());

        // Focus.
        if (!input.keyboard) {
            inTabs = false;
            tabFocus = -1;
            // Mouse frames take the first tab and the first row under the pointer.
            for (int32_t k = 0; k < 5 && tabFocus < 0; ++k)
                if (canvas_.mouseOver(tabs[k].hitSprite())) tabFocus = k;
            rowFocus = -1;
            for (int32_t r = 0; r < kSlotsPerPage && rowFocus < 0; ++r)
                if (cursor && mouseInRect(slotCursorX(r), slotCursorY(r), slotCursorX(r) + cursorWidth,
                                          slotCursorY(r) + cursorHeight))
                    rowFocus = r;
        } else if (!inTabs) {
            // The slot area holds the focus alone: a tab focus left by the mouse goes.
            tabFocus = -1;
            if (rowFocus < 0) rowFocus = lastRow;
            // Rows 0 to 4 run down the left column and 5 to 9 down the right. Up and down step by
            // one, so down from 4 reaches 5. Left and right jump five, and right from the right
            // column enters the tabs at the current page's tab, remembering the row.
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
            // In the tabs, up and down move over 0 to 4 (4 is return), and left goes back to the
            // remembered row.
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
        // Cancel works from any focus and leaves with result 0, as does confirming the return tab.
        if ((input.confirm && tabFocus == kReturnButton) || input.cancel) {
            PlaySystemSe(kSeCancel);
            break;
        }

        // Page tabs.
        for (int32_t k = 0; k < 4; ++k) {
            // Confirming a page tab hides the selected preview, switches pages and clears the
            // selection; confirming the current page's tab redoes the same page.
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
            // A tab's normal picture is hidden while that tab is focused or is the current page.
            if (tab.normal) lmfSpriteShow(tab.normal, !focused && k != page);
        }

        // Rows of the page.
        for (int32_t r = 0; r < kSlotsPerPage && !done; ++r) {
            const int32_t slot = page * kSlotsPerPage + r;
            SlotRecord& record = records[static_cast<size_t>(slot)];
            // Acting takes two steps: only a confirm on a row that is both focused and already
            // selected saves or loads.
            if (input.confirm && r == rowFocus && r == selected) {
                PlaySystemSe(kSeClick);
                if (saveMode) {
                    // A damaged slot counts as taken and asks the overwrite question.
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
                    // Only used slots load. After a yes the screen closes even if loadSaveSlot
                    // fails, and then the result stays 0.
                    if (runConfirmDialog(kPromptLoad) == kConfirmYes) {
                        done = true;
                        if (loadSaveSlot(slot)) result = kLoadedResult;
                    }
                }
                // The clock restarts after any dialog, whatever the answer, and this row skips the
                // selection step for the frame.
                loop.restartClock();
                continue;
            }
            // A mouse click selects the row under it. With keys, any frame whose focus sits on an
            // unselected row selects it, so the selection follows the focus and a later confirm
            // acts.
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
        // No refresh once the screen is done, since the fade-out follows.
        if (!done) refreshScreen();
    }

    // The canvas fades out first, then the thumbnail is freed and the canvas destroyed; font_ is
    // released when the view object goes.
    canvas_.fadeOut();
    thumbnail_.reset();
    canvas_.destroy();
    lmfWait(kFrameMicros, nullptr);
    return result;
}

int32_t runSaveLoadScreen(bool saveMode) {
    // The view lives in this stack frame, so its members are released on return.
    SaveLoadView screen(saveMode);
    return screen.run();
}
