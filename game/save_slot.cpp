// Slot save files.
#include "game/save_slot.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/engine.h"
#include "game/layers.h"
#include "game/message_window.h"
#include "game/snapshot_fields.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/clock.h"
#include "res/endian.h"
#include "res/lze.h"
#include "res/replace_file.h"
#include "res/resource.h"
#include "res/stream.h"
#include "widgets/cursor.h"

namespace {

// The preview is built only from a screen of exactly this size; for any other, captureThumbnail
// leaves it empty.
constexpr int32_t kSourceWidth = 800;
constexpr int32_t kSourceHeight = 600;
constexpr int64_t kBoxStep = 409600;  // 6.25 in 16.16
// 65536 / 6.25 is 10485.76, so a full box of 6.25 samples scales back to about one sample's value.
constexpr int64_t kBoxScale = 10485;  // 1 / 6.25 in 0.16

// The captured preview is kept in the engine object until a save reads it through
// capturedThumbnail.
std::vector<uint8_t>& thumbnailStore() { return engine().thumbnail(); }

// One box-filter value: the weighted sum of covered samples (weights in 16.16), scaled by
// 1 / 6.25 and rounded.
uint8_t boxAverage(int64_t weightedSum) {
    // With every covered sample 200, the sum is 409600 * 200 = 81920000; times 10485 and shifted
    // down 16 that is 13106250, and adding half of 65536 before the last shift rounds 199.99 up to
    // 200.
    const int64_t value = (((weightedSum * kBoxScale) >> 16) + 32768) >> 16;
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// Calls add(source index, weight 16.16) for every source sample the box [start, start + 6.25)
// covers, start in 16.16.
template <typename Add>
void forBox(int64_t start, Add add) {
    const int64_t end = start + kBoxStep;
    // Example: the box at 6.25 ends at 12.5 and visits source 6 with weight 0.75, sources 7 to 11
    // with weight 1 and source 12 with weight 0.5, 6.25 in all.
    for (int64_t s = start >> 16; (s << 16) < end; ++s) {
        const int64_t low = std::max(start, s << 16);
        const int64_t high = std::min(end, (s + 1) << 16);
        if (high > low) add(static_cast<int32_t>(s), high - low);
    }
}

// Reads or writes the decoded bytes of a slot: the same walk over the fields does both. Reading
// follows the stream's rules: past the end a byte reads 0xEE, a string ends at NUL or line feed
// and keeps capacity - 1 bytes, and every count is bounded by the values the rest can hold.
class SlotSerializer {
public:
    // Writes into `out`, with the preview given.
    SlotSerializer(std::vector<uint8_t>& out, int64_t saveTime, std::span<const uint8_t> thumbnail, const std::string& pageText)
        : out_(&out), saveTime_(saveTime), thumbnail_(thumbnail.begin(), thumbnail.end()), pageText_(pageText) {}
    // Reads from `data`.
    explicit SlotSerializer(std::span<const uint8_t> data)
        : size_(static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX))),
          in_(lmfStreamOpenMemory(data.data(), size_)) {}

    // The whole slot: version and save time, then the snapshot with the preview among its fields.
    // Reading stops with false at a version other than 700.
    bool slot(StateSnapshot& snapshot) {
        // The same variable serves both ways: written as is, or overwritten by the read and
        // compared, so a file of another version stops before any snapshot field is touched.
        int32_t version = kSlotFileVersion;
        sync(version);
        if (version != kSlotFileVersion) return false;
        // The time is kept as its low 32 bits and read back unsigned, so a time that has been read
        // lies in 0 to 4294967295.
        int32_t time = static_cast<int32_t>(static_cast<uint32_t>(saveTime_));
        sync(time);
        saveTime_ = static_cast<uint32_t>(time);
        // visitSnapshot fixes the order of the fields; reading and writing share that order, so
        // both sides stay in step.
        visitSnapshot(*this, snapshot);
        return true;
    }
    int64_t saveTime() const { return saveTime_; }
    std::vector<uint8_t>& thumbnail() { return thumbnail_; }
    std::string& pageText() { return pageText_; }

    // The visitor's kinds of field.
    template <typename T, typename Live>
    void field(T& value, Live) {
        // The tags passed with the value do not change the format; only the value is written or
        // read.
        sync(value);
    }
    template <typename T, typename Live>
    void field(T& value, Live, NotInChoiceHistory) {
        sync(value);
    }
    void preview() {
        int32_t size = static_cast<int32_t>(thumbnail_.size());
        sync(size);
        if (reading()) {
            // At most 1048576 bytes are kept, and only those the file holds.
            const int32_t available = std::clamp(left(), 0, std::clamp(size, 0, kThumbnailSizeCap));
            thumbnail_.resize(static_cast<size_t>(available));
            if (available > 0) lmfStreamRead(in_.get(), thumbnail_.data(), available);
            std::vector<char> text(kPageTextCapacity);
            lmfStreamReadLine(in_.get(), text.data(), kPageTextCapacity);
            pageText_ = text.data();
        } else {
            out_->insert(out_->end(), thumbnail_.begin(), thumbnail_.end());
            // Raw thumbnail bytes then a NUL-ended string, in the order the reading branch
            // expects.
            putString(pageText_.c_str());
        }
    }
    void windowStyle(int32_t& style) { sync(style); }
    void soundEffect(size_t, std::array<char, kNameCapacity>& name, bool& loop) {
        // Only a looping effect is written by name; read back, a name means it loops.
        if (reading()) {
            lmfStreamReadLine(in_.get(), name.data(), kNameCapacity);
            loop = name[0] != 0;
        } else {
            putName(loop ? name.data() : "");
        }
    }
    void layer(size_t, SnapshotLayer& layer) {
        sync(layer.state);
        sync(layer.opacity);
        // The state is handled first so a reader knows which fields follow: particles carry only a
        // kind, images and animations a position and name, and any other state nothing more.
        if (layer.state == kLayerParticles) {
            sync(layer.particleKind);
        } else if (layer.state == kLayerImage || layer.state == kLayerAnimation) {
            sync(layer.x);
            sync(layer.y);
            sync(layer.name);
        }
    }
    void currentSlot(int32_t& slot) { sync(slot); }
    void scriptSlot(size_t, SnapshotSlot& slot) {
        sync(slot.name);
        sync(slot.resumePosition);
        // A negative count is written as 0 and the locals shrink to match, so the count written
        // always equals the number of values that follow.
        if (!reading()) slot.localCount = std::max(slot.localCount, 0);
        syncCount(slot.localCount);
        slot.locals.resize(static_cast<size_t>(slot.localCount), 0);
        for (int32_t& value : slot.locals) sync(value);
    }

private:
    // The direction is fixed by which constructor ran: only the writing one sets out_.
    bool reading() const { return out_ == nullptr; }
    // Bytes between the read position and the end of the data; every caller clamps it at 0 before
    // using it as a bound.
    int32_t left() { return size_ - lmfStreamTell(in_.get()); }

    void sync(int32_t& value) {
        if (reading()) value = static_cast<int32_t>(lmfStreamGetLE32(in_.get()));
        else appendLE32(*out_, static_cast<uint32_t>(value));
    }
    void sync(bool& value) {
        // A bool takes a full 32-bit word: written as 1 or 0, and any nonzero word reads as true.
        int32_t word = value ? 1 : 0;
        sync(word);
        value = word != 0;
    }
    void sync(char (&name)[kNameCapacity]) {
        if (reading()) lmfStreamReadLine(in_.get(), name, kNameCapacity);
        else putName(name);
    }
    void sync(StringRegister& reg) {
        sync(reg.slotNumber);
        sync(reg.stringIndex);
    }
    template <typename T, size_t N>
    void sync(std::array<T, N>& values) {
        for (T& value : values) sync(value);
    }
    void sync(std::vector<int32_t>& values) {
        int32_t count = static_cast<int32_t>(values.size());
        syncCount(count);
        values.resize(static_cast<size_t>(count));
        for (int32_t& value : values) sync(value);
    }
    // A count read from the file is bounded by the whole values the rest of the file can hold.
    void syncCount(int32_t& count) {
        sync(count);
        // Example: with 40 bytes left, a count of 1000 becomes 10 and a negative count becomes 0,
        // so a resize never asks for more values than the file could fill.
        if (reading()) count = std::clamp(count, 0, std::max(left(), 0) / 4);
    }
    void putString(const char* text) {
        out_->insert(out_->end(), text, text + std::strlen(text));
        out_->push_back(0);
    }
    // A name field as a string, cut to 15 bytes.
    void putName(const char* name) { putString(std::string(name, strnlen(name, kNameCapacity - 1)).c_str()); }

    std::vector<uint8_t>* out_ = nullptr;
    // The reading constructor opens in_ over size_, which works because size_ is declared, and so
    // initialised, before in_.
    int32_t size_ = 0;
    StreamRef in_;
    int64_t saveTime_ = 0;
    // Holds the preview to write, or the one read back for readSlotHeader to move out.
    std::vector<uint8_t> thumbnail_;
    std::string pageText_;
};

// Keeps the part before the first dot, lowercased: "Start.SCB" gives "start", and a name starting
// with a dot gives an empty string.
std::string lowerScriptName(const char* name) {
    std::string base(name);
    base = base.substr(0, base.find('.'));
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

// Why a decoded slot cannot be restored, or empty.
std::string restoreProblem(std::span<const uint8_t> decoded, StateSnapshot& snapshot) {
    if (!decodeSlotData(decoded, snapshot)) return "not a save of this game (version is not 700)";
    // Only the first script slot is checked: its base name plus ".scb" must be a resource of the
    // game data.
    const std::string base = lowerScriptName(snapshot.slots[0].name);
    if (base.empty()) return "names no script";
    const std::string member = base + ".scb";
    if (!resourceExists(member.c_str())) return "names the script " + member + ", which the game data lacks";
    return {};
}

// The decoded bytes of the slot file, or a reason.
bool readSlotFile(int32_t slot, std::vector<uint8_t>& decoded, std::string& problem, bool& exists) {
    const std::string path = savePath(slotFileName(slot).c_str());
    std::vector<uint8_t> raw;
    // exists is false only for a missing file; a file that is present but unreadable or not LZE
    // sets it true, which readSlotFileHeader reports as damaged.
    exists = false;
    std::string error;
    const FileRead read = readFileContent(path, raw, error);
    if (read == FileRead::Missing) {
        problem = "no such file";
        return false;
    }
    exists = true;
    if (read == FileRead::Failed) {
        problem = "cannot be read: " + error;
        return false;
    }
    if (!lzeDecodeStrict(raw, decoded).ok()) {
        problem = "not a whole LZE stream";
        return false;
    }
    return true;
}

}  // namespace

std::string slotFileName(int32_t slot) {
    char name[32];
    // At least two digits: slot 3 gives "ncsv03.sav" and slot 12 "ncsv12.sav"; a three-digit slot
    // widens the name.
    std::snprintf(name, sizeof name, "%s%02d%s", "ncsv", slot, ".sav");
    return name;
}

// Every chapter outside 1 to 30 is stored as the same out-of-range value.
int32_t storedChapter(int32_t chapter) { return chapter >= 1 && chapter <= 30 ? chapter : kChapterOutOfRange; }

// ---- thumbnail -----------------------------------------------------------------------------------

std::vector<uint8_t> makeThumbnailBmp(const uint8_t* pixels, int32_t stride) {
    std::vector<uint8_t> bmp;
    bmp.reserve(kThumbnailBmpSize);
    // A 14-byte file header and a 40-byte info header for a 24-bit image, 54 bytes before the
    // pixels; the six zero words are the info header's remaining fields.
    bmp.push_back('B');
    bmp.push_back('M');
    appendLE32(bmp, kThumbnailBmpSize);
    appendLE16(bmp, 0);
    appendLE16(bmp, 0);
    appendLE32(bmp, 54);
    appendLE32(bmp, 40);
    appendLE32(bmp, kThumbnailWidth);
    appendLE32(bmp, kThumbnailHeight);
    appendLE16(bmp, 1);
    appendLE16(bmp, 24);
    for (int i = 0; i < 6; ++i) appendLE32(bmp, 0);
    // The resize zero-fills the pixel area, so the padding bytes at each row's end stay 0.
    bmp.resize(kThumbnailBmpSize, 0);

    // Across: every source row to 128 columns.
    std::vector<uint8_t> across(static_cast<size_t>(kSourceHeight) * kThumbnailStride);
    // Each source pixel is taken as 3 bytes, and source rows are stride bytes apart.
    for (int32_t row = 0; row < kSourceHeight; ++row) {
        const uint8_t* source = pixels + static_cast<size_t>(row) * stride;
        uint8_t* out = &across[static_cast<size_t>(row) * kThumbnailStride];
        for (int32_t x = 0; x < kThumbnailWidth; ++x) {
            int64_t sum[3] = {0, 0, 0};
            // Column x's box starts at x * 6.25 source pixels, so 128 columns span the 800 source
            // columns.
            forBox(x * kBoxStep, [&](int32_t s, int64_t weight) {
                for (int c = 0; c < 3; ++c) sum[c] += weight * source[s * 3 + c];
            });
            for (int c = 0; c < 3; ++c) out[x * 3 + c] = boxAverage(sum[c]);
        }
    }
    // Down, in memory order; the last row's box starts one source row earlier so that it ends
    // inside the bitmap.
    uint8_t* target = bmp.data() + 54;
    for (int32_t y = 0; y < kThumbnailHeight; ++y) {
        int64_t start = y * kBoxStep;
        if (y == kThumbnailHeight - 1) start -= int64_t{1} << 16;
        // The vertical pass covers the whole stride, padding included; those bytes are 0 in every
        // row of across, so they average to 0.
        for (int32_t x = 0; x < kThumbnailStride; ++x) {
            int64_t sum = 0;
            forBox(start, [&](int32_t s, int64_t weight) {
                sum += weight * across[static_cast<size_t>(s) * kThumbnailStride + static_cast<size_t>(x)];
            });
            target[static_cast<size_t>(y) * kThumbnailStride + static_cast<size_t>(x)] = boxAverage(sum);
        }
    }
    return bmp;
}

void captureThumbnail() {
    std::vector<uint8_t>& store = thumbnailStore();
    store.clear();
    // The store is cleared first, so with no screen, no composed pixels or a screen not 800 by
    // 600, the save gets an empty preview.
    if (!mainScreen) return;
    const bool cursorShown = cursorSpriteVisible();
    // The cursor sprite is hidden during the composition so that it stays out of the preview, then
    // set back as it was.
    setCursorSpriteVisible(false);
    const lmfRECT whole{0, 0, mainScreen->width, mainScreen->height};
    lmfScreenInvalidate(mainScreen, &whole);
    const uint8_t* pixels = lmfScreenCompose(mainScreen);
    if (pixels && mainScreen->width == kSourceWidth && mainScreen->height == kSourceHeight)
        store = makeThumbnailBmp(pixels, mainScreen->stride);
    setCursorSpriteVisible(cursorShown);
    // The composition emptied the dirty area: show everything again at the next refresh.
    lmfScreenInvalidate(mainScreen, &whole);
}

void freeThumbnail() {
    thumbnailStore().clear();
    // Unlike the clear in captureThumbnail, this also asks the vector to give back its memory.
    thumbnailStore().shrink_to_fit();
}

const std::vector<uint8_t>& capturedThumbnail() { return thumbnailStore(); }

// ---- writing -------------------------------------------------------------------------------------

std::vector<uint8_t> encodeSlotData(int64_t saveTime, std::span<const uint8_t> thumbnail, const std::string& pageText) {
    // The game state is captured here, at encode time; the preview and page text come from the
    // caller.
    StateSnapshot snapshot = captureSnapshot(SnapshotUse::Slot);
    snapshot.chapter = storedChapter(snapshot.chapter);
    std::vector<uint8_t> out;
    SlotSerializer writer(out, saveTime, thumbnail, pageText);
    writer.slot(snapshot);
    return out;
}

SaveFailure saveFailureFromErrno(int errorNumber) {
    switch (errorNumber) {
    // Zero means the write failed with no error number and is reported as NotAFile; any number not
    // listed becomes WriteError.
    case 0: return SaveFailure::NotAFile;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return SaveFailure::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return SaveFailure::NotWritable;
    case ENOENT:
    case ENOTDIR: return SaveFailure::FolderMissing;
    default: return SaveFailure::WriteError;
    }
}

bool writeSaveSlot(int32_t slot, SaveFailure* failure) {
    const std::string path = savePath(slotFileName(slot).c_str());
    // Checked before anything is encoded, so with saving off no snapshot is taken and no file is
    // touched.
    if (!savingEnabled()) {
        std::fprintf(stderr, "vnplayer: %s was not saved: saving is off\n", path.c_str());
        if (failure) *failure = SaveFailure::SavingOff;
        return false;
    }
    const std::vector<uint8_t> data =
        encodeSlotData(lmfCalendarSeconds(), capturedThumbnail(), pageTextForSave());
    std::string error;
    int errorNumber = 0;
    if (writeSaveFile(path, data, error, &errorNumber)) {
        if (failure) *failure = SaveFailure::None;
        return true;
    }
    std::fprintf(stderr, "vnplayer: %s could not be saved: %s\n", path.c_str(), error.c_str());
    if (failure) *failure = saveFailureFromErrno(errorNumber);
    return false;
}

// ---- reading -------------------------------------------------------------------------------------

SlotHeader readSlotHeader(std::span<const uint8_t> decoded) {
    SlotHeader header;
    // exists is true because the caller already holds decoded bytes; used is set only once the
    // version matches.
    header.exists = true;
    SlotSerializer reader(decoded);
    StateSnapshot snapshot;
    // The whole snapshot is decoded only to reach the chapter, which sits among its fields.
    if (!reader.slot(snapshot)) {
        header.problem = "not a save of this game (version is not 700)";
        return header;
    }
    header.saveTime = reader.saveTime();
    header.chapter = snapshot.chapter;
    header.thumbnail = std::move(reader.thumbnail());
    header.pageText = std::move(reader.pageText());
    header.used = true;
    return header;
}

bool decodeSlotData(std::span<const uint8_t> decoded, StateSnapshot& snapshot) {
    // Cleared first so nothing from the caller's earlier use survives, even when a version
    // mismatch stops the read before any field.
    snapshot = StateSnapshot{};
    SlotSerializer reader(decoded);
    return reader.slot(snapshot);
}

SlotHeader readSlotFileHeader(int32_t slot) {
    std::vector<uint8_t> decoded;
    std::string problem;
    bool exists = false;
    if (!readSlotFile(slot, decoded, problem, exists)) {
        SlotHeader header;
        // A missing file counts as neither present nor damaged; an unreadable or non-LZE file
        // counts as both.
        header.exists = exists;
        header.damaged = exists;
        header.problem = problem;
        return header;
    }
    SlotHeader header = readSlotHeader(decoded);
    if (!header.used) return header;  // a foreign file counts as empty
    StateSnapshot snapshot;
    // The decoded bytes are read a second time, now as a full restore check; a file that passed
    // the header read but names no script, or a script the game data lacks, shows as damaged
    // rather than as in use.
    header.problem = restoreProblem(decoded, snapshot);
    if (!header.problem.empty()) {
        header.used = false;
        header.damaged = true;
    }
    return header;
}

bool loadSaveSlot(int32_t slot, std::string* problemOut) {
    std::vector<uint8_t> decoded;
    std::string problem;
    bool exists = false;
    StateSnapshot snapshot;
    // restoreProblem runs only when the file was read; either way, the first problem found is the
    // one reported.
    if (readSlotFile(slot, decoded, problem, exists)) problem = restoreProblem(decoded, snapshot);
    if (!problem.empty()) {
        const std::string path = savePath(slotFileName(slot).c_str());
        std::fprintf(stderr, "vnplayer: %s cannot be loaded: %s\n", path.c_str(), problem.c_str());
        if (problemOut) *problemOut = problem;
        return false;
    }
    // Nothing is restored here: the snapshot is only queued on the game state, marked pending.
    snapshot.pending = true;
    gameState().pendingRestore = std::move(snapshot);
    return true;
}
