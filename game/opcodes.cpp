// The opcode handlers 0..50: operands in fetch order, their effect and their waits.

#include <algorithm>
#include <cstring>
#include <string>

#include "game/gallery_seen.h"
#include "game/game_state.h"
#include "game/interpreter.h"
#include "game/layers.h"
#include "game/message_window.h"
#include "game/services.h"
#include "game/story_data.h"
#include "game/system_file.h"
#include "gfx/presenter.h"
#include "gfx/screen.h"
#include "platform/frame.h"
#include "platform/game_input.h"
#include "sound/channels.h"

namespace {

constexpr int32_t kDissolveDefaultMs = 500;
constexpr int32_t kMaxChapter = 99;
constexpr int32_t kSeSlotsForScripts = 4;  // slot 4 belongs to animations

GameState& game() { return gameState(); }
// The fetched word is reinterpreted as a signed 16-bit value, so 65535 reads as -1. That is how
// the handlers recognise the -1 markers in positions, shake kinds and sound slots.
int16_t fetchSigned(ScriptSlot& slot) { return static_cast<int16_t>(fetchWord(slot)); }

// Either skip mode counts. Waits, screen fades and voices all look at this.
bool skipModeOn() { return game().message.skipReadText || game().message.skipToChoice; }

// Waits while the condition holds; stops when the program is quitting.
template <typename Condition>
void waitWhile(Condition condition) {
    // The condition is tested before each frame, so a condition that is already false returns
    // without waiting at all.
    while (condition())
        if (lmfWait(kFrameMicros, nullptr) == 0) return;
}

bool anyMove() {
    for (const LayerSlot& layer : game().layers)
        if (layer.move.active) return true;
    return false;
}
// Dissolves and crossfades count as fades here, so opWaitFades and opWaitAll also wait for them to
// end.
bool anyFade() {
    for (const LayerSlot& layer : game().layers)
        if (layer.fade.active || layer.dissolve.active) return true;
    return false;
}
void waitShake() {
    waitWhile([] { return game().shake.active; });
}

// A skippable wait of ms (at least one frame); a click also ends it when clickEnds.
void timedWait(int32_t ms, bool clickEnds) {
    // The wait is at least one frame: a zero ms operand still waits one frame.
    const int32_t frames = std::max(durationFrames(ms), 1);
    // Skip mode is read once, before the loop, but it is tested only after the first frame. A
    // skipped wait therefore still takes one frame.
    const bool skipping = skipModeOn();
    int32_t anchor = 0;
    int32_t elapsed = 0;
    do {
        const int32_t n = lmfWait(kFrameMicros, &anchor);
        if (n == 0) return;
        // lmfWait may report several frames at once after a slow frame. Adding n keeps the wait
        // close to its time in ms rather than its count of calls.
        elapsed += n;
        if (skipping || skipHeld() || (clickEnds && confirmPressed())) return;
    } while (elapsed < frames);
}

// The operands are red, green and blue bytes, then a duration word, in that order.
void screenFade(ScriptSlot& slot, bool fadeIn) {
    const int32_t red = fetchByte(slot);
    const int32_t green = fetchByte(slot);
    const int32_t blue = fetchByte(slot);
    const int32_t ms = fetchWord(slot);
    // Red goes in the low byte. For example, red 16, green 32 and blue 48 give 16 + 8192 + 3145728
    // = 3153936.
    const int32_t colour = red + 256 * green + 65536 * blue;
    if (fadeIn) game().autoRefresh = true;
    const bool skipping = skipModeOn();
    startScreenFade(colour, ms, fadeIn);
    // One frame passes before the fade is checked, even when skipping, so the fade is always
    // started on screen.
    int32_t n = lmfWait(kFrameMicros, nullptr);
    while (n != 0 && gameEffects().screenFadeActive() && !skipping && !skipHeld()) n = lmfWait(kFrameMicros, nullptr);
    // This is called however the loop ended (done, skipped or quitting), so the fade always
    // finishes at its end state.
    gameEffects().screenFadeFinish();
}

// Only fades and moves are brought to their end here. Dissolves are left running.
void finishAllFadesAndMoves() {
    for (int n = 0; n < kLayerCount; ++n) {
        if (layerAt(n).fade.active) gameEffects().layerFadeFinish(n);
        if (layerAt(n).move.active) gameEffects().layerMoveFinish(n);
    }
}

// Running effects are finished before the layer is cleared. The opacity goes back to 100 so the
// next image starts fully opaque.
void clearOneLayer(int32_t layer) {
    LayerSlot& slot = layerAt(layer);
    if (slot.fade.active) gameEffects().layerFadeFinish(layer);
    if (slot.move.active) gameEffects().layerMoveFinish(layer);
    clearLayer(layer);
    slot.opacity = 100;
}

// ---- handlers ------------------------------------------------------------------------------------

void opNothing(ScriptSlot&) {}

void opText(ScriptSlot& slot) {
    const uint16_t index = fetchWord(slot);
    // The read state of the string decides whether skip-read mode may run this page fast.
    const bool wasRead = slotStringRead(slot, index);
    const char* text = scriptString(slot, index);
    // showMessage returns false for keep-page and voice-continue. In those cases the voice keeps
    // playing and restoringFromSave stays set for the next statement.
    if (showMessage(text, wasRead)) {
        StopVoice();
        game().restoringFromSave = false;
    }
}

void opWindowStyle(ScriptSlot& slot) { setWindowStyle(fetchWord(slot)); }

void opClearLayer(ScriptSlot& slot) {
    const int32_t layer = fetchLayer(slot);
    // An out-of-range or empty layer is left alone, with no refresh.
    if (!layerInRange(layer) || layerAt(layer).state == kLayerEmpty) return;
    clearOneLayer(layer);
    if (game().autoRefresh) refreshScreen();
}

void opClearAllLayers(ScriptSlot&) {
    for (int n = 0; n < kLayerCount; ++n) {
        if (layerAt(n).state != kLayerEmpty) clearOneLayer(n);
        // The opacity is reset even on empty layers. This drops any opacity that opLayerOpacity
        // stored for an empty layer's next image.
        layerAt(n).opacity = 100;
    }
    if (game().autoRefresh) refreshScreen();
}

void opShowImage(ScriptSlot& slot) {
    waitShake();
    const int32_t layer = fetchLayer(slot);
    const std::string name = resolveRegisterName(fetchString(slot));
    int32_t x = fetchSigned(slot);
    int32_t y = fetchSigned(slot);
    // Only the pair -1, -1 means the origin. A single -1 is kept as a coordinate.
    if (x == -1 && y == -1) x = y = 0;
    // All operands are fetched before any check, so the script position moves past them even when
    // the layer is rejected.
    if (!layerInRange(layer)) return;
    if (layerAt(layer).state != kLayerEmpty) clearLayer(layer);
    registerGalleryImage(name.c_str());
    showImageOnLayer(layer, name.c_str(), x, y);
    if (game().autoRefresh) refreshScreen();
}

// The string and word operands are consumed and ignored.
void opNopString(ScriptSlot& slot) {
    fetchString(slot);
    fetchWord(slot);
}

void opFadeIn(ScriptSlot& slot) { screenFade(slot, true); }

void opFadeOut(ScriptSlot& slot) {
    screenFade(slot, false);
    writeSystemFile();
}

void opAutoRefreshOff(ScriptSlot&) { game().autoRefresh = false; }

void opAutoRefreshOn(ScriptSlot&) {
    game().autoRefresh = true;
    refreshScreen();
}

void opLayerOpacity(ScriptSlot& slot) {
    const int32_t layer = fetchLayer(slot);
    const int32_t opacity = fetchWord(slot);
    const int32_t ms = fetchSigned(slot);
    // While restoring from a save, or for a bad layer, the operands are consumed and nothing
    // changes.
    if (game().restoringFromSave || !layerInRange(layer)) return;
    if (layerAt(layer).state == kLayerEmpty) {
        layerAt(layer).opacity = opacity;  // applies to the next image, unclamped
        return;
    }
    // Only the upper end is clamped when the fade starts.
    gameEffects().layerFadeStart(layer, std::min(opacity, 100), ms);
}

void opParticles(ScriptSlot& slot) {
    const int32_t layer = fetchLayer(slot);
    const int32_t kind = fetchWord(slot);
    if (!layerInRange(layer)) return;
    // The layer is cleared even when effects are off or the kind is above 3. In those cases the
    // layer ends up empty.
    if (layerAt(layer).state != kLayerEmpty) clearLayer(layer);
    if (configWord(kConfigEffectsOff) != 0 || kind > 3) return;
    gameEffects().particlesStart(layer, kind);
    lmfWait(kFrameMicros, nullptr);
    // The particle state and kind are recorded only after particlesStart and one frame's wait.
    layerAt(layer).state = kLayerParticles;
    layerAt(layer).particleKind = kind;
}

void opLayerMove(ScriptSlot& slot) {
    waitShake();
    const int32_t layer = fetchLayer(slot);
    const int32_t dx = fetchSigned(slot);
    const int32_t dy = fetchSigned(slot);
    const int32_t ms = fetchWord(slot);
    if (game().restoringFromSave || !layerInRange(layer)) return;
    const int32_t state = layerAt(layer).state;
    // Only image and animation layers move. Particle and empty layers ignore the command.
    if (state == kLayerImage || state == kLayerAnimation) gameEffects().layerMoveStart(layer, dx, dy, ms);
}

void opWait(ScriptSlot& slot) { timedWait(fetchWord(slot), false); }

void opShake(ScriptSlot& slot) {
    const int32_t count = fetchWord(slot);
    int32_t kind = fetchSigned(slot);
    // -1 selects pattern 3. Any other value is clamped into the valid pattern indices.
    if (kind == -1) kind = 3;
    kind = std::clamp(kind, 0, kShakePatternCount - 1);
    if (configWord(kConfigEffectsOff) != 0) return;
    // Running moves are finished first, so the shake starts from the layers' final positions.
    for (int n = 0; n < kLayerCount; ++n)
        if (layerAt(n).move.active) gameEffects().layerMoveFinish(n);
    startShake(count, kind);
}

// The target is an absolute position in the slot's script.
void opJump(ScriptSlot& slot) { slot.position = fetchWord(slot); }

void opVoice(ScriptSlot& slot) {
    const char* name = fetchString(slot);
    // The protagonist's prefixes come with the story data.
    if (configWord(kConfigVoiceExclusion) != 0 && isProtagonistVoice(name)) return;
    // The name is stored before the skip check. The backlog still records the voice of a page that
    // was skipped.
    copyName(game().voiceName, name);
    if (skipHeld() || skipModeOn()) return;
    game().message.tickSuspended = true;
    PlayVoice(name);
    game().message.tickSuspended = false;
    // voiceLength is updated only when the voice actually played. showMessage divides it among the
    // next page's characters.
    game().voiceLength = GetVoiceLength();
}

void opBgmPlay(ScriptSlot& slot) {
    const char* name = fetchString(slot);
    const bool loop = fetchWord(slot) != 0;
    copyName(game().musicName, name);
    game().musicLoop = loop;
    StopBgm();
    PlayBgm(game().musicName, loop);
    // Starting music cancels any music queued by opBgmQueue.
    std::memset(game().queuedMusic, 0, kNameCapacity);
}

void opBgmStop(ScriptSlot&) {
    std::memset(game().musicName, 0, kNameCapacity);
    std::memset(game().queuedMusic, 0, kNameCapacity);
    StopBgm();
}

void opBgmFadeOut(ScriptSlot& slot) {
    const int32_t ms = fetchWord(slot);
    std::memset(game().musicName, 0, kNameCapacity);  // a save during the fade records no music
    FadeOutBgm(ms);
}

void opSePlay(ScriptSlot& slot) {
    const char* name = fetchString(slot);
    // Negative slot and loop values become 0.
    const int32_t seSlot = std::max<int32_t>(fetchSigned(slot), 0);
    const int32_t loop = std::max<int32_t>(fetchSigned(slot), 0);
    if (seSlot >= kSeSlotsForScripts) return;
    auto& field = game().seNames[static_cast<size_t>(seSlot)];
    field.fill(0);
    // The field is zeroed first and at most kNameCapacity - 1 bytes are copied, so the name always
    // ends in a terminator.
    std::strncpy(field.data(), name, kNameCapacity - 1);
    game().seLoop[static_cast<size_t>(seSlot)] = loop != 0;
    PlaySe(name, seSlot, loop != 0);
}

void opSeStop(ScriptSlot& slot) {
    const int32_t seSlot = fetchWord(slot);
    // Slots 0 to 4 are accepted here, one more than opSePlay accepts.
    if (seSlot > 4) return;
    game().seNames[static_cast<size_t>(seSlot)].fill(0);
    game().seLoop[static_cast<size_t>(seSlot)] = false;
    StopSe(seSlot);
}

void opMovie(ScriptSlot& slot) {
    const int32_t number = fetchSigned(slot);
    // The window is hidden and any screen fade is finished, with its overlay removed, before the
    // movie plays.
    showWindow(false);
    gameEffects().screenFadeFinish();
    gameEffects().screenFadeRemoveOverlay();
    gameEffects().playMovie(number);
}

void opChoice(ScriptSlot& slot) {
    // offset points at the opcode byte itself. As the resume position, it makes a save taken in
    // the box run the CHOICE again.
    const int32_t offset = slot.position - 1;
    slot.resumePosition = offset;
    showWindow(true);
    endShake();
    finishAllFadesAndMoves();
    const int32_t count = fetchByte(slot);
    if (count > kMaxChoiceOptions) return abandonCorruptScript(slot, offset, "CHOICE with more than 8 options");
    const char* texts[kMaxChoiceOptions] = {};
    uint16_t targets[kMaxChoiceOptions] = {};
    for (int i = 0; i < count; ++i) {
        texts[i] = fetchString(slot);
        targets[i] = fetchWord(slot);
    }
    const int32_t chosen = choiceBox(count, texts);
    // A -1 from choiceBox (menu or return to the previous choice) leaves the position just after
    // the operands. Only a real choice pushes a snapshot, which button 3 can later pop, before
    // jumping.
    if (chosen < 0 || chosen >= count) return;
    pushChoiceSnapshot();
    slot.position = targets[chosen];
}

void opCalc(ScriptSlot& slot) {
    const TypedOperand destination = fetchTyped(slot);
    const TypedOperand a = fetchTyped(slot);
    const TypedOperand b = fetchTyped(slot);
    const uint8_t op = fetchByte(slot);
    int64_t result;
    // The sum is taken in 64 bits, then clamped to 0..65535. For example, 3 - 5 stores 0 and 60000
    // + 10000 stores 65535.
    if (op == 0) result = int64_t{typedValue(slot, a)} + typedValue(slot, b);
    else if (op == 1) result = int64_t{typedValue(slot, a)} - typedValue(slot, b);
    else return;
    typedStore(slot, destination, static_cast<int32_t>(std::clamp<int64_t>(result, 0, 65535)));
}

// Codes 2 to 7 are the six comparisons. Any other code counts as false.
bool comparisonHolds(uint8_t comparison, uint16_t a, uint16_t b) {
    switch (comparison) {
    case 2: return a == b;
    case 3: return a != b;
    case 4: return a > b;
    case 5: return a < b;
    case 6: return a >= b;
    case 7: return a <= b;
    default: return false;
    }
}

void opTestJump(ScriptSlot& slot) {
    const int32_t offset = slot.position - 1;
    const int32_t count = fetchByte(slot);
    if (count > kMaxComparisons) return abandonCorruptScript(slot, offset, "TEST_JUMP with more than 32 comparisons");
    struct Comparison {
        uint16_t a;
        uint8_t code;
        uint16_t b;
    } comparisons[kMaxComparisons];
    for (int i = 0; i < count; ++i) {
        // Values are cut to 16 bits and compared unsigned, so a value of -1 compares as 65535.
        comparisons[i].a = static_cast<uint16_t>(typedValue(slot, fetchTyped(slot)));
        comparisons[i].code = fetchByte(slot);
        comparisons[i].b = static_cast<uint16_t>(typedValue(slot, fetchTyped(slot)));
    }
    const uint16_t target = fetchWord(slot);
    // The jump happens at the first comparison that fails. Execution falls through only when all
    // of them hold, so a count of 0 never jumps.
    for (int i = 0; i < count; ++i) {
        if (!comparisonHolds(comparisons[i].code, comparisons[i].a, comparisons[i].b)) {
            slot.position = target;
            return;
        }
    }
}

void opWindowShow(ScriptSlot& slot) { showWindow(fetchWord(slot) != 0); }
void opWaitShake(ScriptSlot&) { waitShake(); }
void opWaitBgmFade(ScriptSlot&) {
    waitWhile([] { return IsBgmFading(); });
}
void opWaitFades(ScriptSlot&) { waitWhile(anyFade); }
void opWaitMoves(ScriptSlot&) { waitWhile(anyMove); }
// The shake is awaited first, then moves, then fades.
void opWaitAll(ScriptSlot&) {
    waitShake();
    waitWhile(anyMove);
    waitWhile(anyFade);
}

void opSetStringRegister(ScriptSlot& slot) {
    const uint16_t reg = fetchWord(slot);
    const uint16_t index = fetchWord(slot);
    if (reg >= kStringRegisterCount) return;
    // The register keeps which script the string belongs to (1 when the slot number is nonzero)
    // and the string's index, not the text itself.
    game().stringRegisters[reg] = StringRegister{slot.slotNumber != 0 ? 1 : 0, index};
}

void dissolve(ScriptSlot& slot, int32_t mode) {
    const int32_t layer = fetchLayer(slot);
    const std::string name = resolveRegisterName(fetchString(slot));
    int32_t ms = fetchSigned(slot);
    // A zero or negative duration becomes 500 ms.
    if (ms <= 0) ms = kDissolveDefaultMs;
    // A dissolve needs an image already on the layer. The gallery registers the new image only
    // when the dissolve starts.
    if (game().restoringFromSave || !layerInRange(layer) || layerAt(layer).state != kLayerImage) return;
    registerGalleryImage(name.c_str());
    gameEffects().layerDissolveStart(layer, name.c_str(), ms, mode);
}
void opImageDissolve(ScriptSlot& slot) { dissolve(slot, 0); }
void opImageCrossfade(ScriptSlot& slot) { dissolve(slot, 1); }

void opAnimation(ScriptSlot& slot) {
    const int32_t layer = fetchLayer(slot);
    const std::string name = resolveRegisterName(fetchString(slot));
    int32_t x = fetchSigned(slot);
    int32_t y = fetchSigned(slot);
    if (!layerInRange(layer)) return;
    if (layerAt(layer).state != kLayerEmpty) {
        // With -1, -1 on an image layer, the animation takes the image's position. Otherwise -1
        // reaches animationStart as it stands.
        if (layerAt(layer).state == kLayerImage && x == -1 && y == -1) layerPosition(layer, &x, &y);
        clearLayer(layer);
    }
    gameEffects().animationStart(layer, name.c_str(), x, y);
}

void opSetFlag(ScriptSlot& slot) {
    const uint16_t index = fetchWord(slot);
    const uint16_t value = fetchWord(slot);
    setPersistentFlag(index, value);
}

void opSavePrompt(ScriptSlot& slot) {
    // Ticking is suspended while the dialog and the save screen are open.
    game().message.tickSuspended = true;
    if (ConfirmDialog(kDialogSavePrompt) == 0) {
        // Resuming at the position after this opcode means a save made here does not ask again.
        slot.resumePosition = slot.position;
        SaveLoadScreen(true);
    }
    game().message.tickSuspended = false;
    // The system file is written whether or not the prompt was accepted.
    writeSystemFile();
}

void opSetNumberRegister(ScriptSlot& slot) {
    const uint16_t reg = fetchWord(slot);
    const int32_t value = fetchSigned(slot);
    // Registers are numbered from 1. Number 0 and numbers above the count are ignored, and
    // register r is stored at index r - 1.
    if (reg < 1 || reg > kNumberRegisterCount) return;
    game().numberRegisters[reg - 1u] = value;
}

void opWaitClick(ScriptSlot& slot) { timedWait(fetchWord(slot), true); }

// Only the upper end is capped. Negative chapters are stored as they are.
void opSetChapter(ScriptSlot& slot) { game().chapter = std::min<int32_t>(fetchSigned(slot), kMaxChapter); }

void opBgmQueue(ScriptSlot& slot) {
    const char* name = fetchString(slot);
    // A name is queued only while music is playing without looping. Otherwise it is dropped.
    if (IsBgmActive() && !game().musicLoop) copyName(game().queuedMusic, name);
}

void opVoiceStop(ScriptSlot&) {
    StopVoice();
    // Clearing the name means the page handed to the backlog carries no voice.
    std::memset(game().voiceName, 0, kNameCapacity);
}

void opGalleryOff(ScriptSlot& slot) { game().galleryRegistrationOff = fetchWord(slot) != 0; }

}  // namespace

// The table is indexed by opcode number. Unused numbers map to opNothing, which consumes no
// operands.
const std::array<OpHandler, kOpcodeCount> opcodeTable = {
    opText,           opWindowStyle,    opClearLayer,     opClearAllLayers, opShowImage,      // 0..4
    opNopString,      opFadeIn,         opFadeOut,        opAutoRefreshOff, opAutoRefreshOn,  // 5..9
    opLayerOpacity,   opParticles,      opLayerMove,      opWait,           opShake,          // 10..14
    opJump,           opNothing,        opNothing,        opNothing,        opNothing,        // 15..19
    opVoice,          opBgmPlay,        opBgmStop,        opBgmFadeOut,     opSePlay,         // 20..24
    opSeStop,         opMovie,          opChoice,         opNothing,        opNothing,        // 25..29
    opCalc,           opTestJump,       opWindowShow,     opWaitShake,      opWaitBgmFade,    // 30..34
    opWaitFades,      opWaitMoves,      opWaitAll,        opSetStringRegister, opImageDissolve,  // 35..39
    opImageCrossfade, opAnimation,      opSetFlag,        opSavePrompt,     opSetNumberRegister,  // 40..44
    opWaitClick,      opSetChapter,     opBgmQueue,       opNothing,        opVoiceStop,      // 45..49
    opGalleryOff,                                                                             // 50
};
