// Slot save files.
#include "game/save_slot.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/layers.h"
#include "game/message_window.h"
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

constexpr int32_t kSourceWidth = 800;
constexpr int32_t kSourceHeight = 600;
constexpr int64_t kBoxStep = 409600;  // 6.25 in 16.16
constexpr int64_t kBoxScale = 10485;  // 1 / 6.25 in 0.16

std::vector<uint8_t>& thumbnailStore() {
    static std::vector<uint8_t> thumbnail;
    return thumbnail;
}

void putLE32(std::vector<uint8_t>& out, int32_t value) {
    uint8_t bytes[4];
    writeLE32(bytes, static_cast<uint32_t>(value));
    out.insert(out.end(), bytes, bytes + 4);
}
void putLE16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void putString(std::vector<uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
    out.push_back(0);
}
void putName(std::vector<uint8_t>& out, const char (&name)[kNameCapacity]) {
    char copy[kNameCapacity];
    std::memcpy(copy, name, kNameCapacity);
    copy[kNameCapacity - 1] = 0;
    putString(out, copy);
}

// One box-filter value: the weighted sum of covered samples (weights in 16.16), scaled by
// 1 / 6.25 and rounded.
uint8_t boxAverage(int64_t weightedSum) {
    const int64_t value = (((weightedSum * kBoxScale) >> 16) + 32768) >> 16;
    return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
}

// Calls add(source index, weight 16.16) for every source sample the box [start, start + 6.25)
// covers, start in 16.16.
template <typename Add>
void forBox(int64_t start, Add add) {
    const int64_t end = start + kBoxStep;
    for (int64_t s = start >> 16; (s << 16) < end; ++s) {
        const int64_t low = std::max(start, s << 16);
        const int64_t high = std::min(end, (s + 1) << 16);
        if (high > low) add(static_cast<int32_t>(s), high - low);
    }
}

// Reads the decoded fields with the stream's own rules: past the end a byte reads 0xEE, a string
// ends at NUL or line feed and keeps capacity - 1 bytes.
class SlotReader {
public:
    explicit SlotReader(std::span<const uint8_t> data)
        : size_(static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX))),
          stream_(lmfStreamOpenMemory(data.data(), size_)) {}
    int32_t i32() { return static_cast<int32_t>(lmfStreamGetLE32(stream_.get())); }
    void string(char* buffer, int32_t capacity) { lmfStreamReadLine(stream_.get(), buffer, capacity); }
    std::string string(int32_t capacity) {
        std::vector<char> buffer(static_cast<size_t>(capacity));
        lmfStreamReadLine(stream_.get(), buffer.data(), capacity);
        return buffer.data();
    }
    void bytes(std::vector<uint8_t>& out, int32_t count) {
        const int32_t available = std::clamp(left(), 0, std::max(count, 0));
        out.resize(static_cast<size_t>(available));
        if (available > 0) lmfStreamRead(stream_.get(), out.data(), available);
    }
    void skip(int32_t count) {
        const int32_t to = lmfStreamTell(stream_.get()) + std::clamp(count, 0, std::max(left(), 0));
        lmfStreamSeek(stream_.get(), to);
    }
    int32_t left() { return size_ - lmfStreamTell(stream_.get()); }
    // A count read from the file, bounded by the whole values the rest of the file can hold.
    int32_t count() {
        const int32_t claimed = i32();
        return std::clamp(claimed, 0, std::max(left(), 0) / 4);
    }

private:
    int32_t size_;
    StreamRef stream_;
};

std::string lowerScriptName(const char* name) {
    std::string base(name);
    base = base.substr(0, base.find('.'));
    for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base;
}

// Why a decoded slot cannot be restored, or empty.
std::string restoreProblem(std::span<const uint8_t> decoded, StateSnapshot& snapshot) {
    if (!decodeSlotData(decoded, snapshot)) return "not a save of this game (version is not 700)";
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
    if (!decodeLzeBytes(raw, decoded)) {
        problem = "not a whole LZE stream";
        return false;
    }
    return true;
}

}  // namespace

std::string slotFileName(int32_t slot) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d%s", "ncsv", slot, ".sav");
    return name;
}

int32_t storedChapter(int32_t chapter) { return chapter >= 1 && chapter <= 30 ? chapter : kChapterOutOfRange; }

// ---- thumbnail -----------------------------------------------------------------------------------

std::vector<uint8_t> makeThumbnailBmp(const uint8_t* pixels, int32_t stride) {
    std::vector<uint8_t> bmp;
    bmp.reserve(kThumbnailBmpSize);
    bmp.push_back('B');
    bmp.push_back('M');
    putLE32(bmp, kThumbnailBmpSize);
    putLE16(bmp, 0);
    putLE16(bmp, 0);
    putLE32(bmp, 54);
    putLE32(bmp, 40);
    putLE32(bmp, kThumbnailWidth);
    putLE32(bmp, kThumbnailHeight);
    putLE16(bmp, 1);
    putLE16(bmp, 24);
    for (int i = 0; i < 6; ++i) putLE32(bmp, 0);
    bmp.resize(kThumbnailBmpSize, 0);

    // Across: every source row to 128 columns.
    std::vector<uint8_t> across(static_cast<size_t>(kSourceHeight) * kThumbnailStride);
    for (int32_t row = 0; row < kSourceHeight; ++row) {
        const uint8_t* source = pixels + static_cast<size_t>(row) * stride;
        uint8_t* out = &across[static_cast<size_t>(row) * kThumbnailStride];
        for (int32_t x = 0; x < kThumbnailWidth; ++x) {
            int64_t sum[3] = {0, 0, 0};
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
    if (!mainScreen) return;
    const bool cursorShown = cursorSpriteVisible();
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
    thumbnailStore().shrink_to_fit();
}

const std::vector<uint8_t>& capturedThumbnail() { return thumbnailStore(); }

// ---- writing -------------------------------------------------------------------------------------

std::vector<uint8_t> encodeSlotData(int64_t saveTime, std::span<const uint8_t> thumbnail, const std::string& pageText) {
    const GameState& state = gameState();
    std::vector<uint8_t> out;
    putLE32(out, kSlotFileVersion);
    putLE32(out, static_cast<int32_t>(static_cast<uint32_t>(saveTime)));
    putLE32(out, storedChapter(state.chapter));
    putLE32(out, static_cast<int32_t>(thumbnail.size()));
    out.insert(out.end(), thumbnail.begin(), thumbnail.end());
    putString(out, pageText.c_str());
    putLE32(out, currentWindowStyle());
    putName(out, state.musicName);
    putLE32(out, state.musicLoop ? 1 : 0);
    for (int i = 0; i < kSeNameSlots; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (state.seLoop[at]) {
            char name[kNameCapacity];
            std::memcpy(name, state.seNames[at].data(), kNameCapacity);
            putName(out, name);
        } else {
            putString(out, "");
        }
    }
    for (int n = 0; n < kLayerCount; ++n) {
        const LayerSlot& layer = state.layers[static_cast<size_t>(n)];
        putLE32(out, layer.state);
        putLE32(out, layer.opacity);
        if (layer.state == kLayerParticles) {
            putLE32(out, layer.particleKind);
        } else if (layer.state == kLayerImage || layer.state == kLayerAnimation) {
            int32_t x = layer.animationX;
            int32_t y = layer.animationY;
            if (layer.state == kLayerImage) layerPosition(n, &x, &y);
            putLE32(out, x);
            putLE32(out, y);
            putName(out, layer.name);
        }
    }
    putLE32(out, static_cast<int32_t>(state.globals.size()));
    for (int32_t value : state.globals) putLE32(out, value);
    for (const StringRegister& reg : state.stringRegisters) {
        putLE32(out, reg.slotNumber);
        putLE32(out, reg.stringIndex);
    }
    for (int32_t value : state.numberRegisters) putLE32(out, value);
    putLE32(out, state.currentSlot);
    for (const ScriptSlot& slot : state.slots) {
        putName(out, slot.name);
        putLE32(out, slot.resumePosition);
        const int32_t count = std::max(slot.localCount, 0);
        putLE32(out, count);
        for (int32_t i = 0; i < count; ++i)
            putLE32(out, static_cast<size_t>(i) < slot.locals.size() ? slot.locals[static_cast<size_t>(i)] : 0);
    }
    return out;
}

SaveFailure saveFailureFromErrno(int errorNumber) {
    switch (errorNumber) {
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
    if (!savingEnabled()) {
        std::fprintf(stderr, "vnplayer: %s was not saved: saving is off\n", path.c_str());
        if (failure) *failure = SaveFailure::SavingOff;
        return false;
    }
    const std::vector<uint8_t> data =
        encodeSlotData(lmfCalendarSeconds(), capturedThumbnail(), pageTextForSave());
    std::vector<uint8_t> file;
    {
        StreamRef memory(lmfStreamCreateMemoryWriter());
        {
            StreamRef lze(lmfStreamCreateLze(memory.get()));
            lmfStreamWrite(lze.get(), data.data(), static_cast<int32_t>(data.size()));
        }
        const uint8_t* bytes = lmfMemoryWriterData(memory.get());
        file.assign(bytes, bytes + lmfMemoryWriterSize(memory.get()));
    }
    std::error_code ignored;
    std::filesystem::create_directories(saveDirectory(), ignored);
    std::string error;
    int errorNumber = 0;
    if (replaceFileContent(path, file, error, &errorNumber)) {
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
    header.exists = true;
    SlotReader in(decoded);
    if (in.i32() != kSlotFileVersion) {
        header.problem = "not a save of this game (version is not 700)";
        return header;
    }
    header.saveTime = static_cast<uint32_t>(in.i32());
    header.chapter = in.i32();
    const int32_t size = in.i32();
    in.bytes(header.thumbnail, std::clamp(size, 0, kThumbnailSizeCap));
    header.pageText = in.string(kPageTextCapacity);
    header.used = true;
    return header;
}

bool decodeSlotData(std::span<const uint8_t> decoded, StateSnapshot& snapshot) {
    snapshot = StateSnapshot{};
    SlotReader in(decoded);
    if (in.i32() != kSlotFileVersion) return false;
    in.i32();  // save time
    snapshot.chapter = in.i32();
    in.skip(std::clamp(in.i32(), 0, kThumbnailSizeCap));
    in.string(kPageTextCapacity);
    snapshot.windowStyle = in.i32();
    in.string(snapshot.musicName, kNameCapacity);
    snapshot.musicLoop = in.i32() != 0;
    for (int i = 0; i < kSeNameSlots; ++i) {
        const size_t at = static_cast<size_t>(i);
        in.string(snapshot.seNames[at].data(), kNameCapacity);
        snapshot.seLoop[at] = snapshot.seNames[at][0] != 0;
    }
    for (SnapshotLayer& layer : snapshot.layers) {
        layer.state = in.i32();
        layer.opacity = in.i32();
        if (layer.state == kLayerParticles) {
            layer.particleKind = in.i32();
        } else if (layer.state == kLayerImage || layer.state == kLayerAnimation) {
            layer.x = in.i32();
            layer.y = in.i32();
            in.string(layer.name, kNameCapacity);
        }
    }
    snapshot.globals.resize(static_cast<size_t>(in.count()));
    for (int32_t& value : snapshot.globals) value = in.i32();
    for (StringRegister& reg : snapshot.stringRegisters) {
        reg.slotNumber = in.i32();
        reg.stringIndex = in.i32();
    }
    for (int32_t& value : snapshot.numberRegisters) value = in.i32();
    snapshot.currentSlot = in.i32();
    for (SnapshotSlot& slot : snapshot.slots) {
        in.string(slot.name, kNameCapacity);
        slot.resumePosition = in.i32();
        slot.localCount = in.count();
        slot.locals.resize(static_cast<size_t>(slot.localCount));
        for (int32_t& value : slot.locals) value = in.i32();
    }
    return true;
}

SlotHeader readSlotFileHeader(int32_t slot) {
    std::vector<uint8_t> decoded;
    std::string problem;
    bool exists = false;
    if (!readSlotFile(slot, decoded, problem, exists)) {
        SlotHeader header;
        header.exists = exists;
        header.damaged = exists;
        header.problem = problem;
        return header;
    }
    SlotHeader header = readSlotHeader(decoded);
    if (!header.used) return header;  // a foreign file counts as empty
    StateSnapshot snapshot;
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
    if (readSlotFile(slot, decoded, problem, exists)) problem = restoreProblem(decoded, snapshot);
    if (!problem.empty()) {
        const std::string path = savePath(slotFileName(slot).c_str());
        std::fprintf(stderr, "vnplayer: %s cannot be loaded: %s\n", path.c_str(), problem.c_str());
        if (problemOut) *problemOut = problem;
        return false;
    }
    snapshot.pending = true;
    gameState().pendingRestore = std::move(snapshot);
    return true;
}
