// Persistent data with the unlock rule, the read-text record, the live run state, the
// choice-history stack and the pending-restore snapshot.
#include "game/game_state.h"

#include <algorithm>
#include <cstring>

#include "game/engine.h"
#include "game/layers.h"
#include "game/message_window.h"
#include "game/snapshot_fields.h"
#include "gfx/screen.h"
#include "res/ascii_case.h"

// Reached through the current engine, so each test engine has its own persistent data.
PersistentData& persistentData() { return engine().persistent(); }

// Indexes outside the config array read as 0.
int32_t configWord(int index) {
    if (index < 0 || index >= kConfigWordCount) return 0;
    return persistentData().config[static_cast<size_t>(index)];
}

bool effectsOff() { return configWord(kConfigEffectsOff) != 0; }

// Writes outside the config array are ignored.
void setConfigWord(int index, int32_t value) {
    if (index < 0 || index >= kConfigWordCount) return;
    persistentData().config[static_cast<size_t>(index)] = value;
}

void resetConfiguration() { persistentData().config = kDefaultConfiguration; }

// Stores 0 or 1. The unlock step runs only when an ending flag is set nonzero while flag 25 is
// still 0.
void setPersistentFlag(int index, int32_t value) {
    if (index < 0 || index >= kScriptFlagCount) return;
    auto& flags = persistentData().flags;
    flags[static_cast<size_t>(index)] = value != 0 ? 1 : 0;
    if (value == 0 || index < kFirstEndingFlag || index > kLastEndingFlag || flags[25] != 0) return;
    bool allEndings = true;
    for (int i = kFirstEndingFlag; i <= kLastEndingFlag; ++i) allEndings = allEndings && flags[static_cast<size_t>(i)] != 0;
    // With every ending seen, flags 22 to 25 are set together. Otherwise one call sets at most one
    // of 22, 23 or 24, in that order: 22 for any ending but index 3, 23 once flag 5 is set, and 24
    // once flag 4 is set.
    if (allEndings) {
        flags[22] = flags[23] = flags[24] = flags[25] = 1;
    } else if (flags[22] == 0) {
        if (index != 3) flags[22] = 1;
    } else if (flags[23] == 0 && flags[5] != 0) {
        flags[23] = 1;
    } else if (flags[24] == 0 && flags[4] != 0) {
        flags[24] = 1;
    }
}

bool anyEndingFlagSet() {
    const auto& flags = persistentData().flags;
    for (int i = kFirstEndingFlag; i <= kLastEndingFlag; ++i)
        if (flags[static_cast<size_t>(i)] != 0) return true;
    return false;
}

// ---- read-text record ----------------------------------------------------------------------------

ReadTextRecord& readTextRecord() { return engine().readText(); }

// Matches the first entry whose name equals the given one case-blind within the field's length. A
// name too long for the field never matches. The returned pointer lasts only until registerScript
// next appends.
ReadTextEntry* ReadTextRecord::find(const char* name) {
    for (ReadTextEntry& entry : entries_)
        if (equalNoCase(entry.name, name, kNameCapacity - 1) && std::strlen(name) < kNameCapacity) return &entry;
    return nullptr;
}

const ReadTextEntry* ReadTextRecord::find(const char* name) const {
    return const_cast<ReadTextRecord*>(this)->find(name);
}

// Adds an entry for a name not yet held. Marks are wiped when the entry has no bits yet or the
// build stamp differs.
void ReadTextRecord::registerScript(const char* name, const ScbBuildStamp& stamp, int32_t stringCount) {
    ReadTextEntry* entry = find(name);
    if (!entry) {
        entries_.emplace_back();
        entry = &entries_.back();
    }
    const bool newBits = entry->bitCount == 0 || entry->buildStamp != stamp;
    copyName(entry->name, name);
    entry->bitCount = std::max(stringCount, 0);
    // One bit per string plus a spare byte. For example, 20 strings take 3 bytes and 16 strings
    // also take 3. A negative count becomes 0 and takes 1 byte.
    const size_t needed = static_cast<size_t>(entry->bitCount) / 8 + 1;
    if (newBits) {
        entry->bits.assign(needed, 0);
        entry->buildStamp = stamp;
    } else if (entry->bits.size() < needed) {
        // An unchanged stamp keeps the marks; a grown count still needs room for its bits.
        entry->bits.resize(needed, 0);
    }
}

// String index i lives in byte i / 8, bit i % 8. For example, index 10 is bit 2 of byte 1. An
// unknown script or an index past the bits reads as unread.
bool ReadTextRecord::isRead(const char* name, uint32_t index) const {
    const ReadTextEntry* entry = find(name);
    if (!entry || index / 8 >= entry->bits.size()) return false;
    return (entry->bits[index / 8] >> (index % 8)) & 1;
}

// An unknown script or an index past the bits is ignored silently.
void ReadTextRecord::markRead(const char* name, uint32_t index) {
    ReadTextEntry* entry = find(name);
    if (!entry || index / 8 >= entry->bits.size()) return;
    entry->bits[index / 8] = static_cast<uint8_t>(entry->bits[index / 8] | (1u << (index % 8)));
}

// ---- live state ----------------------------------------------------------------------------------

GameState& gameState() { return engine().state(); }

// The field is zero-filled first and copied up to one byte short of capacity, so it always ends in
// a terminator. Null text leaves it empty.
void copyName(char (&field)[kNameCapacity], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, kNameCapacity - 1);
}

// Resets the run only. The choice history, the pending snapshot and persistent data are left as
// they are.
void resetRunState() {
    GameState& state = gameState();
    state.currentSlot = 0;
    for (ScriptSlot& slot : state.slots) slot.clear();
    state.globals.clear();
    state.stringRegisters.fill(StringRegister{});
    state.numberRegisters.fill(0);
    state.exitCode = ExitCode::Running;
    state.restoringFromSave = false;
    state.loadScriptRequested = false;
    state.nextScript.clear();
    for (LayerSlot& layer : state.layers) layer = LayerSlot{};
    state.shake = ShakeState{};
    state.autoRefresh = true;
    state.galleryRegistrationOff = false;
    state.chapter = 0;
    std::memset(state.voiceName, 0, sizeof state.voiceName);
    state.voiceLength = 0;
    std::memset(state.musicName, 0, sizeof state.musicName);
    state.musicLoop = false;
    std::memset(state.queuedMusic, 0, sizeof state.queuedMusic);
    for (auto& name : state.seNames) name.fill(0);
    state.seLoop.fill(false);
    state.message = MessageFlags{};
}

bool slotStringRead(const ScriptSlot& slot, uint32_t index) { return readTextRecord().isRead(slot.name, index); }

namespace {

// Copies the whole field and forces the last byte to a terminator, even when the source lacks one.
void copyField(char (&field)[kNameCapacity], const char (&source)[kNameCapacity]) {
    std::memcpy(field, source, kNameCapacity);
    field[kNameCapacity - 1] = 0;
}

// Copies the live state into a snapshot, field by field.
class LiveCapture {
public:
    // A choice snapshot skips the fields tagged NotInChoiceHistory and the window style, which
    // keep their defaults in the snapshot.
    LiveCapture(const GameState& state, SnapshotUse use) : state_(state), choice_(use == SnapshotUse::Choice) {}

    template <typename T>
    void field(T& value, T GameState::* live) {
        value = state_.*live;
    }
    void field(char (&value)[kNameCapacity], char (GameState::* live)[kNameCapacity]) { copyField(value, state_.*live); }
    template <typename T>
    void field(T& value, T GameState::* live, NotInChoiceHistory) {
        if (!choice_) field(value, live);
    }
    void preview() {}
    void windowStyle(int32_t& style) {
        if (!choice_) style = currentWindowStyle();
    }
    // Only looping effects are captured. Others keep the snapshot's empty defaults.
    void soundEffect(size_t i, std::array<char, kNameCapacity>& name, bool& loop) {
        if (!state_.seLoop[i]) return;
        name = state_.seNames[i];
        loop = true;
    }
    // The particle kind is saved only for particle layers. Position and name are saved only for
    // image and animation layers.
    void layer(size_t n, SnapshotLayer& saved) {
        const LayerSlot& layer = state_.layers[n];
        saved.state = layer.state;
        saved.opacity = layer.opacity;
        if (layer.state == kLayerParticles) saved.particleKind = layer.particleKind;
        if (layer.state == kLayerImage || layer.state == kLayerAnimation) {
            layerPosition(static_cast<int32_t>(n), &saved.x, &saved.y);
            copyField(saved.name, layer.name);
        }
    }
    void currentSlot(int32_t& slot) { slot = state_.currentSlot; }
    void scriptSlot(size_t k, SnapshotSlot& saved) {
        const ScriptSlot& slot = state_.slots[k];
        std::memcpy(saved.name, slot.name, kNameCapacity);
        // The resume position is saved, not the current position, so a load restarts at the
        // statement that set it.
        saved.resumePosition = slot.resumePosition;
        saved.localCount = slot.localCount;
        saved.locals = slot.locals;
    }

private:
    const GameState& state_;
    bool choice_;
};

// Moves a snapshot into the live state. Values are taken as they come; the window style and the
// layers, which draw, are put back once every value is in place.
class LiveRestore {
public:
    explicit LiveRestore(GameState& state) : state_(state) {}

    // Values are moved out of the snapshot, so it is spent after one restore.
    template <typename T>
    void field(T& value, T GameState::* live) {
        state_.*live = std::move(value);
    }
    void field(char (&value)[kNameCapacity], char (GameState::* live)[kNameCapacity]) { copyField(state_.*live, value); }
    template <typename T>
    void field(T& value, T GameState::* live, NotInChoiceHistory) {
        field(value, live);
    }
    void preview() {}
    void windowStyle(int32_t& style) { style_ = style; }
    void soundEffect(size_t i, std::array<char, kNameCapacity>& name, bool& loop) {
        state_.seNames[i] = name;
        state_.seNames[i][kNameCapacity - 1] = 0;
        state_.seLoop[i] = loop;
    }
    // Only a pointer into the snapshot is kept. The snapshot must therefore live until finish
    // runs.
    void layer(size_t n, SnapshotLayer& saved) { layers_[n] = &saved; }
    // Any saved value other than 1 restores slot 0.
    void currentSlot(int32_t& slot) { state_.currentSlot = slot == 1 ? 1 : 0; }
    void scriptSlot(size_t k, SnapshotSlot& saved) {
        ScriptSlot& slot = state_.slots[k];
        // The slot keeps the local count of the loaded script: a saved array of another length
        // is cut or padded so that every index below the count stays valid.
        std::vector<int32_t> locals = std::move(saved.locals);
        // For example, a local count of 4 cuts a saved array of 6 to 4 and pads one of 2 with two
        // zeros. A negative count leaves it empty.
        locals.resize(static_cast<size_t>(std::max(slot.localCount, 0)), 0);
        slot.locals = std::move(locals);
        // The saved resume position becomes the live position, so the script continues from there.
        slot.position = saved.resumePosition;
    }

    // The window style, then each layer in order 0..15.
    void finish() {
        setWindowStyle(style_);
        for (size_t n = 0; n < kLayerCount; ++n) {
            if (layers_[n]) restoreLayer(static_cast<int32_t>(n), *layers_[n]);
        }
    }

private:
    void restoreLayer(int32_t n, const SnapshotLayer& saved) {
        LayerSlot& layer = state_.layers[static_cast<size_t>(n)];
        // Opacity is set before the layer is redrawn. Any state other than image, particles or
        // animation draws nothing here.
        layer.opacity = saved.opacity;
        char name[kNameCapacity];
        // Copied through copyField so the name passed on is terminated.
        copyField(name, saved.name);
        switch (saved.state) {
        case kLayerImage:
            showImageOnLayer(n, name, saved.x, saved.y);
            break;
        case kLayerParticles:
            gameEffects().particlesStart(n, saved.particleKind);
            // The state and kind are written after the effect starts, so the layer reads as
            // particles even when no effect is installed.
            layer.state = kLayerParticles;
            layer.particleKind = saved.particleKind;
            break;
        case kLayerAnimation:
            gameEffects().animationStart(n, name, saved.x, saved.y);
            break;
        default:
            break;
        }
    }

    GameState& state_;
    int32_t style_ = 0;
    std::array<const SnapshotLayer*, kLayerCount> layers_{};
};

}  // namespace

StateSnapshot captureSnapshot(SnapshotUse use) {
    StateSnapshot snapshot;
    LiveCapture capture(gameState(), use);
    visitSnapshot(capture, snapshot);
    return snapshot;
}

// Each pushed snapshot omits the fields tagged NotInChoiceHistory and the window style.
void pushChoiceSnapshot() { gameState().choiceHistory.push_back(captureSnapshot(SnapshotUse::Choice)); }

// Moves the newest snapshot into pendingRestore and marks it pending. applyPendingSnapshot applies
// it later. An empty history returns false and changes nothing.
bool popChoiceSnapshot() {
    GameState& state = gameState();
    if (state.choiceHistory.empty()) return false;
    state.pendingRestore = std::move(state.choiceHistory.back());
    state.pendingRestore.pending = true;
    state.choiceHistory.pop_back();
    return true;
}

int32_t choiceHistoryCount() { return static_cast<int32_t>(gameState().choiceHistory.size()); }

void clearChoiceHistory() {
    gameState().choiceHistory.clear();
    // Also releases the vector's storage, not just its elements.
    gameState().choiceHistory.shrink_to_fit();
}

void clearPendingSnapshot() { gameState().pendingRestore = StateSnapshot{}; }

// Values go in first, then finish applies the window style and redraws the layers. The pending
// mark is cleared only after both.
void applyPendingSnapshot() {
    GameState& state = gameState();
    LiveRestore restore(state);
    visitSnapshot(restore, state.pendingRestore);
    restore.finish();
    state.pendingRestore.pending = false;
}
