// The ".anb" reader and the animation player.
#include "effects/animation.h"

#include <cstring>

#include "game/layers.h"
#include "game/script.h"
#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "platform/frame.h"
#include "res/fatal.h"
#include "res/lze.h"
#include "res/resource.h"
#include "sound/channels.h"

namespace {

// Frame durations are in units, and each tick frame uses up 60 of them: a duration of 120 lasts
// two tick frames.
constexpr int32_t kUnitsPerFrame = 60;

// Reads lines and little-endian numbers from decoded bytes, refusing to read past them.
class AnimationReader {
public:
    // The position only moves forward, and neither reader moves it past the end of the bytes.
    explicit AnimationReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // A line as the stream line reader splits it: ends at a line feed, a NUL or the end of the
    // data; carriage returns and end-of-file marks are dropped. Longer than maxLength: false.
    bool line(std::string* text, int32_t maxLength) {
        text->clear();
        while (position_ < bytes_.size()) {
            const uint8_t byte = bytes_[position_++];
            // The terminator is consumed but not stored. "ab\r\n" reads as "ab", and reaching the
            // end of the data also ends the line.
            if (byte == 0 || byte == '\n') return true;
            // Dropped bytes do not count toward maxLength.
            if (byte == '\r' || byte == 26) continue;
            // Overlong lines fail after the extra byte is consumed; the caller then refuses the
            // whole file, so the position no longer matters.
            if (static_cast<int32_t>(text->size()) >= maxLength) return false;
            text->push_back(static_cast<char>(byte));
        }
        return true;
    }
    bool u16(uint16_t* value) {
        // Compares the bytes left instead of position + 2, so nothing can overflow; on failure the
        // position does not move.
        if (bytes_.size() - position_ < 2) return false;
        *value = static_cast<uint16_t>(bytes_[position_] | bytes_[position_ + 1] << 8);
        position_ += 2;
        return true;
    }
    size_t left() const { return bytes_.size() - position_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

// A frame holds at least its image line's end, three numbers and the sound line's end... except
// the last sound line, which the end of the data may close.
constexpr size_t kSmallestFrame = 1 + 6 + 1;

// error may be null. The result is always false, so callers can return it directly.
bool refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

}  // namespace

bool parseAnimationFile(std::span<const uint8_t> bytes, AnimationFile* file, std::string* error) {
    AnimationReader reader(bytes);
    std::string mode;
    // The first line is the end mode and must be exactly "loop", "delete" or "end"; the message
    // shows at most 32 characters of an unknown mode.
    if (!reader.line(&mode, kAnimationTextLineMax)) return refuse(error, "end-mode line too long");
    if (mode == "loop") file->endMode = AnimationEndMode::Loop;
    else if (mode == "delete") file->endMode = AnimationEndMode::Delete;
    else if (mode == "end") file->endMode = AnimationEndMode::End;
    else return refuse(error, "unknown end mode \"" + mode.substr(0, 32) + "\"");
    uint16_t count = 0;
    if (!reader.u16(&count)) return refuse(error, "frame count missing");
    if (count == 0) return refuse(error, "no frames");
    // Refuses counts the data cannot hold before allocating. Each frame needs at least 8 bytes,
    // except that the last sound line may end at the end of the data, hence the + 1. Three frames
    // need at least 23 bytes left.
    if (size_t{count} * kSmallestFrame > reader.left() + 1)
        return refuse(error, std::to_string(count) + " frames claimed in " + std::to_string(reader.left()) + " bytes");
    file->frames.assign(count, {});
    for (uint16_t i = 0; i < count; ++i) {
        AnimationFrame& frame = file->frames[i];
        uint16_t duration = 0, x = 0, y = 0;
        if (!reader.line(&frame.image, kAnimationImageLineMax))
            return refuse(error, "frame " + std::to_string(i) + ": image line too long");
        if (!reader.u16(&duration) || !reader.u16(&x) || !reader.u16(&y))
            return refuse(error, "frame " + std::to_string(i) + ": numbers run past the end of the data");
        if (!reader.line(&frame.sound, kAnimationTextLineMax))
            return refuse(error, "frame " + std::to_string(i) + ": sound line too long");
        frame.duration = duration;
        // Positions are stored as signed, so 0xFFFF becomes −1 and a frame can sit left of or
        // above the origin.
        frame.x = static_cast<int16_t>(x);
        frame.y = static_cast<int16_t>(y);
    }
    return true;
}

// Reads in 4096-byte chunks. A short, empty or negative read ends the loop, and whatever arrived
// before it is parsed.
bool readAnimationFile(lmfSTREAM* lzeSource, AnimationFile* file, std::string* error) {
    StreamRef decoded(lmfStreamOpenLze(lzeSource));
    if (!decoded) return refuse(error, "not an LZE stream");
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (;;) {
        const int32_t got = lmfStreamRead(decoded.get(), chunk, sizeof chunk);
        if (got <= 0) break;
        // The size limit is checked before appending, so no more than 1 MiB is ever stored.
        if (bytes.size() + got > kAnimationFileMax) return refuse(error, "larger than 1 MiB");
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < static_cast<int32_t>(sizeof chunk)) break;
    }
    return parseAnimationFile(bytes, file, error);
}

namespace {

// Accepts null. The sprites are removed from the player's own screen before that screen is
// released.
void freePlayer(AnimationPlayer* player) {
    if (!player) return;
    if (player->screen) {
        lmfScreenRemoveAll(player->screen);
        lmfImageRelease(player->screen);
    }
    delete player;
}

void showFrame(AnimationPlayer& player, int32_t index) {
    lmfSpriteShow(player.frames[index], true);
    // A frame with an empty sound line plays nothing.
    if (!player.sounds[index].empty()) PlaySe(player.sounds[index].c_str(), kAnimationSeSlot, false);
}

}  // namespace

// Yields null for an out-of-range layer and for a layer not in the animation state, so callers may
// pass any layer.
AnimationPlayer* animationOf(int32_t layer) {
    if (!layerInRange(layer)) return nullptr;
    LayerSlot& slot = layerAt(layer);
    return slot.state == kLayerAnimation ? static_cast<AnimationPlayer*>(slot.effectData) : nullptr;
}

bool animationLoops(int32_t layer) {
    const AnimationPlayer* player = animationOf(layer);
    return player && player->loop;
}

bool animationRemovedAtEnd(int32_t layer) {
    const AnimationPlayer* player = animationOf(layer);
    return player && player->remove;
}

void animationStart(int32_t layer, const char* name, int32_t x, int32_t y) {
    if (!layerInRange(layer) || !mainScreen) return;
    LayerSlot& slot = layerAt(layer);
    if (slot.state != kLayerEmpty) clearLayer(layer);
    std::string member(name);
    // "walk.png" becomes "walk.anb", "a.b.c" becomes "a.anb", and a name with no dot just gets
    // ".anb" added.
    member = member.substr(0, member.find('.')) + ".anb";
    if (!resourceExists(member.c_str())) return;
    StreamRef source(openResource(member.c_str()));
    if (!source) return;
    AnimationFile file;
    std::string error;
    // The FatalNote lives only inside the lambda, so it is in place only while the file is decoded
    // and parsed.
    const bool read = [&] {
        const FatalNote note(resourceNoteText(member.c_str()));
        return readAnimationFile(source.get(), &file, &error);
    }();
    if (!read) {
        debugTrace("animationStart: %s: %s", member.c_str(), error.c_str());
        return;
    }
    auto* player = new AnimationPlayer;
    player->loop = file.endMode == AnimationEndMode::Loop;
    player->remove = file.endMode == AnimationEndMode::Delete;
    // Every frame becomes a sprite on this private screen at main-screen size; the layer then
    // shows that screen as one sprite.
    player->screen = lmfScreenCreate(kMainScreenWidth, kMainScreenHeight, -1);
    player->count = static_cast<int32_t>(file.frames.size());
    for (size_t i = 0; i < file.frames.size(); ++i) {
        const AnimationFrame& frame = file.frames[i];
        player->durations.push_back(frame.duration);
        player->sounds.push_back(frame.sound);
        // The line is a picture name, never a format: a '%' in it stays a '%'.
        lmfIMAGE_PNG* image = loadImage("%s", frame.image.c_str());
        // One missing picture discards the whole player; the layer, already cleared, stays empty.
        if (!image) {
            debugTrace("animationStart: %s: frame %zu: no picture \"%s\"", member.c_str(), i, frame.image.c_str());
            freePlayer(player);
            return;
        }
        // Saved so animationFinish can leave the last frame on the layer as a plain picture.
        if (i + 1 == file.frames.size()) player->lastName = frame.image;
        lmfSPRITE* sprite = AddSprite(player->screen, frame.x, frame.y, 0, image, 0);
        // Frames start hidden; showFrame shows one at a time.
        lmfSpriteShow(sprite, false);
        lmfImageRelease(image);
        player->frames.push_back(sprite);
    }
    showFrame(*player, 0);
    slot.sprite = AddSprite(mainScreen, x, y, layerZ(layer), player->screen, 0);
    lmfSpriteSetTransparency(slot.sprite, opacityTransparency(slot.opacity));
    player->x = x;
    player->y = y;
    slot.animationX = x;
    slot.animationY = y;
    // The countdown starts from frame 0's duration.
    player->remaining = player->durations[0];
    player->current = 0;
    // The player is attached and the state set only after every frame has loaded, so animationOf
    // never sees a half-built player.
    slot.effectData = player;
    slot.state = kLayerAnimation;
    copyName(slot.name, name);
    lmfWait(0, nullptr);
}

bool animationStep(int32_t layer, int32_t frames) {
    AnimationPlayer* player = animationOf(layer);
    if (!player) return false;
    // Moves at most one frame per call, and leftover time is dropped. With a duration of 150 and
    // one frame per tick, remaining goes 90, 30, −30, and the frame advances on the third tick.
    player->remaining -= kUnitsPerFrame * frames;
    if (player->remaining > 0) return false;
    int32_t next = player->current + 1;
    // At the last frame: "delete" clears the layer and reports a change, "end" finishes and
    // reports none, and "loop" wraps to frame 0.
    if (player->current >= player->count - 1) {
        if (player->remove) {
            clearLayer(layer);
            return true;
        }
        if (!player->loop) {
            animationFinish(layer);
            return false;
        }
        next = 0;
    }
    // The outgoing frame is hidden before the next is shown, so only one frame is visible.
    lmfSpriteShow(player->frames[player->current], false);
    player->remaining = player->durations[next];
    player->current = next;
    showFrame(*player, next);
    return true;
}

void animationFinish(int32_t layer) {
    AnimationPlayer* player = animationOf(layer);
    if (!player) return;
    LayerSlot& slot = layerAt(layer);
    // Detached first: afterwards animationOf yields null for this layer. For a looping animation
    // the state stays the same and the layer sprite is kept.
    slot.effectData = nullptr;
    if (!player->loop) {
        const lmfSPRITE* last = player->frames.back();
        const lmfSPRITE* outgoing = slot.sprite;
        const int32_t outgoingX = outgoing ? outgoing->rect.left : 0;
        const int32_t outgoingY = outgoing ? outgoing->rect.top : 0;
        if (slot.sprite) lmfSpriteRemove(slot.sprite);
        slot.sprite = nullptr;
        slot.state = kLayerEmpty;
        // Adds the last frame's offset on the player's screen to the layer sprite's position. A
        // layer sprite at (100, 50) with a frame at (10, 20) leaves the picture at (110, 70).
        showImageOnLayer(layer, player->lastName.c_str(), outgoingX + last->rect.left, outgoingY + last->rect.top);
        // Only compared with the shake's record: the removed sprite is not read.
        shakeHandOver(layer, outgoing, outgoingX, outgoingY);
    }
    // Freed last, because showImageOnLayer above reads the player's lastName and last frame.
    freePlayer(player);
}
