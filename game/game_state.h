// The live state of a scenario run (GameState), the persistent data kept in system.sav
// (configuration words, persistent flags, the gallery's seen table), the read-text record, the
// restorable snapshot and the choice-history stack.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/script.h"
#include "res/scb.h"

struct lmfSPRITE;
struct Timer;
struct GameFont;
class lmfIMAGE;

inline constexpr int kLayerCount = 16;
inline constexpr int kStringRegisterCount = 16;
inline constexpr int kNumberRegisterCount = 10;
inline constexpr int kSeNameSlots = 5;
inline constexpr int kNameCapacity = 16;

// ---- persistent data -----------------------------------------------------------------------------

inline constexpr int kConfigWordCount = 8;
enum ConfigWord : int {
    kConfigTextSpeed = 0,
    kConfigAutoSpeed = 1,
    kConfigEffectsOff = 2,
    kConfigWindowed = 3,
    kConfigVoiceVolumeWord = 4,
    kConfigBgmVolumeWord = 5,
    kConfigSeVolumeWord = 6,
    kConfigVoiceExclusion = 7,
};
inline constexpr std::array<int32_t, kConfigWordCount> kDefaultConfiguration = {50, 50, 0, 1, 85, 65, 80, 0};

inline constexpr int kPersistentFlagCount = 26;
inline constexpr int kScriptFlagCount = 22;  // flags 0..21 are set by scripts
inline constexpr int kFirstEndingFlag = 1;
inline constexpr int kLastEndingFlag = 6;
inline constexpr int kGalleryRows = 90;
inline constexpr int kGalleryColumns = 41;

struct PersistentData {
    std::array<int32_t, kConfigWordCount> config = kDefaultConfiguration;
    std::array<int32_t, kPersistentFlagCount> flags{};
    std::array<std::array<uint8_t, kGalleryColumns>, kGalleryRows> gallerySeen{};
};
PersistentData& persistentData();

int32_t configWord(int index);
// The effects-off configuration word is set (fades and transitions end at once).
bool effectsOff();
void setConfigWord(int index, int32_t value);
// Copies the eight default configuration words.
void resetConfiguration();
// Sets flag 0..21 to 0 or 1 and applies the unlock rule of flags 22..25; other indices do nothing.
void setPersistentFlag(int index, int32_t value);
bool anyEndingFlagSet();

// ---- read-text record ----------------------------------------------------------------------------

struct ReadTextEntry {
    char name[kNameCapacity] = {};
    int32_t bitCount = 0;
    ScbBuildStamp buildStamp{};
    std::vector<uint8_t> bits;  // bitCount / 8 + 1 bytes (or more, when the count grew)
};

class ReadTextRecord {
public:
    // Finds or appends the script's entry; resets its bits when it has none or the stamp changed.
    void registerScript(const char* name, const ScbBuildStamp& stamp, int32_t stringCount);
    bool isRead(const char* name, uint32_t index) const;
    void markRead(const char* name, uint32_t index);
    ReadTextEntry* find(const char* name);
    const ReadTextEntry* find(const char* name) const;

    std::vector<ReadTextEntry>& entries() { return entries_; }
    const std::vector<ReadTextEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::vector<ReadTextEntry> entries_;
};
ReadTextRecord& readTextRecord();

// ---- layers and presentation ---------------------------------------------------------------------

enum LayerState : int32_t { kLayerEmpty = 0, kLayerImage = 1, kLayerParticles = 2, kLayerAnimation = 3 };

// Transitions the effects run on a layer; the game only reads `active` and settles them.
struct LayerOpacityFade {
    bool active = false;
    int32_t target = 100;
    int32_t startTransparency = 0;
    int32_t endTransparency = 0;
    double current = 0;
    double step = 0;
    int32_t framesDone = 0;
    int32_t frames = 0;
};
struct LayerDissolve {
    bool active = false;
    int32_t mode = 0;  // 0: the old image stays; 1: it fades out at the same rate
    lmfSPRITE* incoming = nullptr;
    double incomingTransparency = 256;
    double oldTransparency = 0;
    double step = 0;
    int32_t framesDone = 0;
    int32_t frames = 0;
};
struct LayerMove {
    bool active = false;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    double currentX = 0;
    double currentY = 0;
    double stepX = 0;
    double stepY = 0;
    int32_t framesDone = 0;
    int32_t frames = 0;
};

// The full-screen colour fade the effects run; the game only asks whether it is active.
struct ScreenFade {
    bool active = false;
    lmfSPRITE* overlay = nullptr;
    int32_t frames = 0;
    int32_t elapsed = 0;
    float current = 0;
    float start = 0;
    float end = 0;
    float step = 0;
};

struct LayerSlot {
    char name[kNameCapacity] = {};
    int32_t state = kLayerEmpty;
    lmfSPRITE* sprite = nullptr;
    int32_t opacity = 100;
    int32_t particleKind = 0;
    void* effectData = nullptr;  // owned by the effects (particle system or animation player)
    int32_t animationX = 0;
    int32_t animationY = 0;
    LayerOpacityFade fade;
    LayerDissolve dissolve;
    LayerMove move;
};

inline constexpr int kShakeStepFrames = 5;
struct ShakeState {
    bool active = false;
    int32_t kind = 0;
    int32_t repeatsLeft = 0;
    int32_t step = -1;
    int32_t framesLeft = 0;
    std::array<int32_t, kLayerCount> savedX{};
    std::array<int32_t, kLayerCount> savedY{};
    std::array<lmfSPRITE*, kLayerCount> savedSprite{};  // the sprite each saved position belongs to
};

struct StringRegister {
    int32_t slotNumber = 0;
    int32_t stringIndex = -1;  // -1: empty
    friend bool operator==(const StringRegister&, const StringRegister&) = default;
};

enum class ExitCode : int32_t { Running = 0, ToTitle = 1, LoadRequested = 2, QuitGame = 3 };

// Flags of the message window kept with the run.
struct MessageFlags {
    bool voiceContinue = false;
    bool keepPage = false;
    bool autoMode = false;
    bool skipReadText = false;
    bool skipToChoice = false;
    bool returnToPreviousChoice = false;
    bool tickSuspended = false;
    int32_t voicePageBudget = 0;
    bool buttonKeyboardMode = false;
    int32_t focusedButton = 0;
};

// ---- snapshots -----------------------------------------------------------------------------------

struct SnapshotLayer {
    char name[kNameCapacity] = {};
    int32_t state = kLayerEmpty;
    int32_t opacity = 0;
    int32_t particleKind = 0;
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const SnapshotLayer&, const SnapshotLayer&) = default;
};
struct SnapshotSlot {
    char name[kNameCapacity] = {};
    int32_t localCount = 0;
    int32_t resumePosition = 0;
    std::vector<int32_t> locals;
    friend bool operator==(const SnapshotSlot&, const SnapshotSlot&) = default;
};
// The restorable image of a run: what a slot save holds and what a choice records.
struct StateSnapshot {
    bool pending = false;
    std::array<SnapshotLayer, kLayerCount> layers{};
    std::vector<int32_t> globals;
    std::array<StringRegister, kStringRegisterCount> stringRegisters{};
    std::array<int32_t, kNumberRegisterCount> numberRegisters{};
    int32_t windowStyle = 0;
    int32_t currentSlot = 0;
    int32_t chapter = 0;
    std::array<SnapshotSlot, 2> slots{};
    char musicName[kNameCapacity] = {};
    bool musicLoop = false;
    std::array<std::array<char, kNameCapacity>, kSeNameSlots> seNames{};
    std::array<bool, kSeNameSlots> seLoop{};
    friend bool operator==(const StateSnapshot&, const StateSnapshot&) = default;
};

// ---- the live state ------------------------------------------------------------------------------

struct GameState {
    // interpreter
    int32_t currentSlot = 0;
    std::array<ScriptSlot, 2> slots{};
    std::vector<int32_t> globals;
    std::array<StringRegister, kStringRegisterCount> stringRegisters{};
    std::array<int32_t, kNumberRegisterCount> numberRegisters{};  // registers 1..10
    ExitCode exitCode = ExitCode::Running;
    bool restoringFromSave = false;
    bool loadScriptRequested = false;  // a LOAD_SCRIPT ended the scene
    std::string nextScript;  // the script LOAD_SCRIPT names

    // presentation
    std::array<LayerSlot, kLayerCount> layers{};
    ShakeState shake;
    bool autoRefresh = true;
    bool galleryRegistrationOff = false;
    int32_t chapter = 0;
    char voiceName[kNameCapacity] = {};
    int32_t voiceLength = 0;
    char musicName[kNameCapacity] = {};
    bool musicLoop = false;
    char queuedMusic[kNameCapacity] = {};
    std::array<std::array<char, kNameCapacity>, kSeNameSlots> seNames{};
    std::array<bool, kSeNameSlots> seLoop{};

    // the message window's flags
    MessageFlags message;

    // the run's resources
    Timer* scenarioTimer = nullptr;
    GameFont* font = nullptr;
    std::array<lmfIMAGE*, 2> choiceImages{};
    bool runActive = false;

    // survives scene reloads within a run
    StateSnapshot pendingRestore;
    std::vector<StateSnapshot> choiceHistory;
};
GameState& gameState();
// Picture layer n (0..15) of the run.
inline LayerSlot& layerAt(int32_t layer) { return gameState().layers[static_cast<size_t>(layer)]; }
// The slot the run loop fetches from.
inline ScriptSlot& currentScriptSlot() { return gameState().slots[gameState().currentSlot & 1]; }

// Zeroes the interpreter and presentation state of a run (every layer's opacity 100); keeps the
// pending snapshot and the choice history.
void resetRunState();

// Read flag of string index of the slot's script.
bool slotStringRead(const ScriptSlot& slot, uint32_t index);

// The live state as a snapshot: everything a slot save holds, or for a choice what the choice
// history records (no number registers, window style 0).
enum class SnapshotUse { Slot, Choice };
StateSnapshot captureSnapshot(SnapshotUse use);

// The choice-history stack.
void pushChoiceSnapshot();
// Moves the newest entry into the pending-restore snapshot; false when the stack is empty.
bool popChoiceSnapshot();
int32_t choiceHistoryCount();
void clearChoiceHistory();
// Empties the pending-restore snapshot (its pending flag included).
void clearPendingSnapshot();
// Applies the pending snapshot to the live state (slot 0 already holds its main script).
void applyPendingSnapshot();

// Copies text into a fixed name field, cut to 15 bytes.
void copyName(char (&field)[kNameCapacity], const char* text);
