// Snow, cherry blossom, rain and sparkle: building, stepping and freeing each system.
#include "effects/particles.h"

#include <cmath>
#include <memory>
#include <vector>

#include "gfx/loaders.h"
#include "gfx/presenter.h"
#include "game/script.h"
#include "platform/frame.h"

// Base of the four systems, held through the layer's effect data and deleted through this virtual
// destructor by particlesFree; step returns whether sprites changed.
struct ParticleSystem {
    virtual ~ParticleSystem() = default;
    virtual bool step(LayerSlot& layer, int32_t frames) = 0;
};

namespace {

// Size of the off-screen surfaces that snow and sparkle draw into before the surface goes onto
// mainScreen as the layer's sprite.
constexpr int32_t kPrivateScreenWidth = 800;
constexpr int32_t kPrivateScreenHeight = 600;

// Snow: three images, each tiled nine times on a private screen, drifting at its own speed.
constexpr int32_t kSnowImages = 3;
// Tiles form a 3 x 3 grid: tile i starts at x = (i / 3) x 800 and y = -(i % 3) x 600, so tile 5
// starts at (800, -1200).
constexpr int32_t kSnowTiles = 9;
constexpr double kSnowAngle = 3.1415926535 * 1.96484375;  // about 353.67 degrees: down and a little left
constexpr double kSnowSpeeds[kSnowImages] = {20, 40, 60};  // pixels per second

struct SnowSystem : ParticleSystem {
    lmfSCREEN* screen = nullptr;
    struct Image {
        lmfSPRITE* sprites[kSnowTiles] = {};
        double x[kSnowTiles] = {};
        double y[kSnowTiles] = {};
        double vx = 0;
        double vy = 0;
    } images[kSnowImages];

    // Frames are applied as one multiplied step. A tile left of -800 (or NaN, which the negated
    // test also catches) jumps 1600 right; one below 600 jumps 1200 up.
    bool step(LayerSlot&, int32_t frames) override {
        for (Image& image : images)
            for (int32_t i = 0; i < kSnowTiles; ++i) {
                image.x[i] += frames * image.vx;
                if (!(image.x[i] >= -800)) image.x[i] += 1600;
                image.y[i] += frames * image.vy;
                if (image.y[i] > 600) image.y[i] -= 1200;
                lmfSpriteMove(image.sprites[i], static_cast<int32_t>(image.x[i]), static_cast<int32_t>(image.y[i]));
            }
        return true;
    }
};

ParticleSystem* snowStart(int32_t layer) {
    auto* snow = new SnowSystem;
    snow->screen = lmfScreenCreate(kPrivateScreenWidth, kPrivateScreenHeight, -1);
    for (int32_t k = 0; k < kSnowImages; ++k) {
        SnowSystem::Image& image = snow->images[k];
        lmfIMAGE_PNG* picture = loadImage("snow%d", k);
        // All tiles of one image share its picture; when it fails to load, those tiles get
        // positions and velocity but no sprite.
        for (int32_t i = 0; i < kSnowTiles; ++i) {
            image.x[i] = (i / 3) * 800;
            image.y[i] = -(i % 3) * 600;
            if (picture)
                image.sprites[i] = AddSprite(snow->screen, static_cast<int32_t>(image.x[i]),
                                             static_cast<int32_t>(image.y[i]), 0, picture, 0);
        }
        lmfImageRelease(picture);
        // Speeds per second are divided by 60 for per-frame velocity: image 2 at 60 px/s moves
        // about -0.11 px in x and 0.99 px in y each frame.
        image.vx = std::sin(kSnowAngle) * kSnowSpeeds[k] / 60;
        image.vy = std::cos(kSnowAngle) * kSnowSpeeds[k] / 60;
    }
    layerAt(layer).sprite = AddSprite(mainScreen, 0, 0, layerZ(layer), snow->screen, 0);
    return snow;
}

// Cherry blossom: petals cut from six sheets, falling along five B-spline paths.
constexpr int32_t kCherrySheets = 6;
// Side of the square frames cut from each sheet: a sheet 64 wide with size 16 yields 4 frames, and
// leftover columns are dropped.
constexpr int32_t kCherryFrameSizes[kCherrySheets] = {16, 16, 16, 9, 9, 6};

struct PetalPath {
    int32_t count;
    PathPoint points[7];
};
constexpr PetalPath kPetalPaths[kPetalPathCount] = {
    {5, {{994, 0}, {863, 215}, {566, 374}, {211, 533}, {31, 731}}},
    {7, {{657, 37}, {637, 225}, {338, 211}, {347, 95}, {432, 223}, {261, 423}, {62, 718}}},
    {4, {{353, 28}, {263, 316}, {393, 550}, {214, 749}}},
    {5, {{1007, 12}, {670, 196}, {288, 426}, {-300, 600}, {-600, 800}}},
    {5, {{964, 235}, {701, 437}, {612, 510}, {322, 598}, {76, 749}}},
};

// Six times the uniform cubic B-spline basis. The sums divide by 6 once at the end, so that at a
// knot (where the weights are 1, 4, 1) they are exact and the ends land on their control points.
double splineBasisTimesSix(double d) {
    const double a = std::fabs(d);
    if (a < 1) return 3 * a * a * a - 6 * a * a + 4;
    if (a < 2) return -(a - 2) * (a - 2) * (a - 2);
    return 0;
}

// A petal slot; a null sprite marks it free for spawn.
struct Petal {
    lmfSPRITE* sprite = nullptr;
    int32_t sheet = 0;
    int32_t offsetX = 0;
    int32_t path = 0;
    float speed = 0;
    float t = 0;
    int32_t frame = 0;
    int32_t frameTimer = 0;
    int32_t frameDelay = 0;
};

struct CherrySystem : ParticleSystem {
    int32_t z = 0;
    int32_t spawnCounter = 0;
    // Each sheet's cut frames, released in the destructor; empty when the sheet failed to load.
    std::vector<lmfIMAGE*> frames[kCherrySheets];
    Petal petals[kPetalCount];

    ~CherrySystem() override {
        for (Petal& petal : petals)
            if (petal.sprite) lmfSpriteRemove(petal.sprite);
        for (auto& sheet : frames)
            for (lmfIMAGE* frame : sheet) lmfImageRelease(frame);
    }

    // Takes the first free slot; with all kPetalCount slots busy nothing spawns this time.
    void spawn() {
        Petal* petal = nullptr;
        for (Petal& candidate : petals)
            if (!candidate.sprite) {
                petal = &candidate;
                break;
            }
        if (!petal) return;
        *petal = Petal{};
        petal->sheet = static_cast<int32_t>(lmfRandom(kCherrySheets));
        lmfIMAGE* first = frames[petal->sheet].empty() ? nullptr : frames[petal->sheet][0];
        // Starts at (0, -16) at the layer's depth but directly on mainScreen, with the sheet's
        // first frame or no image when the sheet is empty.
        petal->sprite = AddSprite(mainScreen, 0, -16, z, first, 0);
        petal->path = static_cast<int32_t>(lmfRandom(kPetalPathCount));
        petal->offsetX = static_cast<int32_t>(lmfRandom(800));
        // For a draw of 0 on sheet 5 the speed is 0.3 + 0.2 = 0.5, so the path takes 2048 frames;
        // a draw of 1 on sheet 0 gives 0.6 + 1.2 = 1.8.
        petal->speed = (static_cast<int32_t>(lmfRandom(2)) + 1) * 0.3f + (6 - petal->sheet) * 0.2f;
        petal->t = 0;
        petal->frame = 0;
        petal->frameDelay = static_cast<int32_t>(lmfRandom(30)) + 10;
        // Starting the timer at the delay makes the first advance show frame 0 at once.
        petal->frameTimer = petal->frameDelay;
    }

    void advance(Petal& petal) {
        const std::vector<lmfIMAGE*>& sheet = frames[petal.sheet];
        if (++petal.frameTimer >= petal.frameDelay) {
            petal.frameTimer = 0;
            if (!sheet.empty()) {
                lmfSpriteSetImage(petal.sprite, sheet[petal.frame]);
                if (++petal.frame >= static_cast<int32_t>(sheet.size())) petal.frame = 0;
            }
        }
        petal.t += petal.speed;
        if (petal.t > kPetalPathEnd) petal.t = kPetalPathEnd;
        // The parameter is clamped so the last step lands on the path's end, and truncated to an
        // integer for the lookup.
        const PathPoint point = petalPathPoint(petal.path, static_cast<int32_t>(petal.t));
        // x and y are set in two moves, each keeping the coordinate the sprite already has.
        lmfSpriteMove(petal.sprite, point.x - 112 + petal.offsetX, petal.sprite->rect.top);
        lmfSpriteMove(petal.sprite, petal.sprite->rect.left, point.y - 84);
        // At the path's end the sprite is removed and the slot becomes free for spawn.
        if (petal.t >= kPetalPathEnd) {
            lmfSpriteRemove(petal.sprite);
            petal.sprite = nullptr;
        }
    }

    // The spawn counter drops whatever passed 3: one call of 10 frames spawns one petal, as do
    // four calls of one frame.
    bool step(LayerSlot&, int32_t count) override {
        spawnCounter += count;
        if (spawnCounter > 3) {
            spawnCounter = 0;
            spawn();
        }
        // Each live petal advances once per frame, so animation and path keep pace with the frame
        // count.
        for (int32_t n = 0; n < count; ++n)
            for (Petal& petal : petals)
                if (petal.sprite) advance(petal);
        return true;
    }
};

// This system keeps no layer sprite; its petals sit on mainScreen themselves.
ParticleSystem* cherryStart(int32_t layer) {
    auto* cherry = new CherrySystem;
    cherry->z = layerZ(layer);
    for (int32_t s = 0; s < kCherrySheets; ++s) {
        lmfIMAGE_PNG* sheet = loadImage("CherryBlossom%d", s);
        if (!sheet) continue;
        const int32_t size = kCherryFrameSizes[s];
        const int32_t count = sheet->width / size;
        for (int32_t i = 0; i < count; ++i)
            cherry->frames[s].push_back(lmfImageCreateCut(sheet, {i * size, 0, (i + 1) * size, size}));
        lmfImageRelease(sheet);
    }
    return cherry;
}

// Rain: one tall picture that jumps to a new random height every second frame.
struct RainSystem : ParticleSystem {
    // Starts at 2 so the first step jumps at once.
    int32_t counter = 2;

    bool step(LayerSlot& layer, int32_t frames) override {
        counter += frames;
        if (counter < 2) return false;
        // Subtracting rather than zeroing keeps the surplus: 3 frames leave 1 toward the next
        // jump, though one call never jumps twice.
        counter -= 2;
        lmfSPRITE* sprite = layer.sprite;
        if (!sprite) return false;
        // A picture 1800 tall gives 1200, so its top rises by a value drawn from lmfRandom(1200).
        const int32_t range = (sprite->rect.bottom - sprite->rect.top) - 600;
        // A picture no taller than the screen has nowhere to jump (and lmfRandom(0) is unbounded).
        const int32_t offset = range > 0 ? static_cast<int32_t>(lmfRandom(static_cast<uint32_t>(range))) : 0;
        lmfSpriteMove(sprite, sprite->rect.left, -offset);
        return true;
    }
};

// The system is returned even when the picture fails to load; its step then finds no sprite and
// reports no change.
ParticleSystem* rainStart(int32_t layer) {
    lmfIMAGE_PNG* picture = loadImage("rain_h");
    if (picture) layerAt(layer).sprite = AddSprite(mainScreen, 0, 0, layerZ(layer), picture, 0);
    lmfImageRelease(picture);
    return new RainSystem;
}

// Sparkle: three additive images, each glowing up over 30 frames and fading over the next 30.
constexpr int32_t kSparkleImages = 3;
constexpr int32_t kSparkleHalfCycle = 30;
constexpr int32_t kSparkleRate = 8;

struct SparkleSystem : ParticleSystem {
    int32_t image = -1;
    int32_t fadeInLeft = 0;
    int32_t cycleLeft = 0;
    int32_t transparency = 0;
    lmfSCREEN* screen = nullptr;
    lmfSPRITE* sprites[kSparkleImages] = {};

    // At one frame per step, fade-in takes transparency from -1 to -241 in 30 steps without
    // reaching the -256 clamp; fade-out returns it to -1 on step 30, hiding the image, and the
    // next step shows the next image in the order 0, 1, 2, 0.
    bool step(LayerSlot&, int32_t frames) override {
        if (cycleLeft <= 0) {
            if (image != -1) lmfSpriteShow(sprites[image], false);
            image = image + 1 > 2 ? 0 : image + 1;
            lmfSpriteShow(sprites[image], true);
            fadeInLeft = kSparkleHalfCycle;
            cycleLeft = kSparkleHalfCycle;
            transparency = -1;
        }
        if (fadeInLeft > 0) {
            transparency -= kSparkleRate * frames;
            fadeInLeft -= frames;
            // The clamp only matters when many frames arrive at once, as in one step of 40 frames.
            if (transparency < -256) {
                transparency = -256;
                fadeInLeft = 0;
            }
        } else {
            transparency += kSparkleRate * frames;
            cycleLeft -= frames;
            if (transparency >= -1) {
                transparency = -1;
                cycleLeft = 0;
                lmfSpriteShow(sprites[image], false);
            }
        }
        lmfSpriteSetTransparency(sprites[image], transparency);
        return true;
    }
};

// All three images start hidden; the first step shows image 0.
ParticleSystem* sparkleStart(int32_t layer) {
    auto* sparkle = new SparkleSystem;
    sparkle->screen = lmfScreenCreate(kPrivateScreenWidth, kPrivateScreenHeight, -1);
    for (int32_t i = 0; i < kSparkleImages; ++i) {
        lmfIMAGE_PNG* picture = loadImage("kira%d", i + 1);
        if (picture) {
            sparkle->sprites[i] = AddSprite(sparkle->screen, 0, 0, 0, picture, 0);
            lmfSpriteShow(sparkle->sprites[i], false);
        }
        lmfImageRelease(picture);
    }
    layerAt(layer).sprite = AddSprite(mainScreen, 0, 0, layerZ(layer), sparkle->screen, 0);
    return sparkle;
}

// Removes every sprite on the screen before releasing it, and clears the caller's pointer so a
// repeat call does nothing.
void releasePrivateScreen(lmfSCREEN*& screen) {
    if (!screen) return;
    lmfScreenRemoveAll(screen);
    lmfImageRelease(screen);
    screen = nullptr;
}

}  // namespace

// path must be 0..4. u runs from -1 at parameter 0 to count at 1024, and indices outside the
// points clamp to the ends: for path 2 at 0 the weights 1, 4, 1 all fall on point 0, giving (353,
// 28), and at 1024 they all fall on (214, 749).
PathPoint petalPathPoint(int32_t path, int32_t parameter) {
    const PetalPath& polygon = kPetalPaths[path];
    const int32_t n = polygon.count;
    const double u = static_cast<double>(n + 1) * parameter / 1024 - 1;
    double x = 0, y = 0;
    for (int32_t i = -2; i <= n + 1; ++i) {
        const PathPoint& p = polygon.points[i < 0 ? 0 : (i > n - 1 ? n - 1 : i)];
        const double weight = splineBasisTimesSix(u - i);
        x += weight * p.x;
        y += weight * p.y;
    }
    return {static_cast<int32_t>(x / 6), static_cast<int32_t>(y / 6)};
}

// The particle system a layer in state 2 holds, or null.
static ParticleSystem* systemOf(int32_t layer) {
    // Null for an out-of-range layer; otherwise the effect data as it is, null when no system was
    // started.
    if (!layerInRange(layer)) return nullptr;
    return static_cast<ParticleSystem*>(layerAt(layer).effectData);
}

void particlesStart(int32_t layer, int32_t kind) {
    // Nothing is built and the effect data is left as it was for an out-of-range layer, a missing
    // mainScreen or an unknown kind.
    if (!layerInRange(layer) || !mainScreen) return;
    ParticleSystem* system = nullptr;
    switch (kind) {
    case kParticleSnow: system = snowStart(layer); break;
    case kParticleCherry: system = cherryStart(layer); break;
    case kParticleRain: system = rainStart(layer); break;
    case kParticleSparkle: system = sparkleStart(layer); break;
    default: return;
    }
    layerAt(layer).effectData = system;
}

bool particlesStep(int32_t layer, int32_t frames) {
    ParticleSystem* system = systemOf(layer);
    return system ? system->step(layerAt(layer), frames) : false;
}

void particlesFree(int32_t layer) {
    ParticleSystem* system = systemOf(layer);
    if (!system) return;
    // The private screens of snow and sparkle are not released by their destructors, so they are
    // released here before the delete.
    if (auto* snow = dynamic_cast<SnowSystem*>(system)) releasePrivateScreen(snow->screen);
    if (auto* sparkle = dynamic_cast<SparkleSystem*>(system)) releasePrivateScreen(sparkle->screen);
    delete system;
    // Clearing the pointer makes a second call do nothing.
    layerAt(layer).effectData = nullptr;
}

// image and index are not range-checked; a layer without snow gives a null sprite at (0, 0).
SnowTile snowTile(int32_t layer, int32_t image, int32_t index) {
    const auto* snow = dynamic_cast<const SnowSystem*>(systemOf(layer));
    if (!snow) return {nullptr, 0, 0};
    const SnowSystem::Image& tiles = snow->images[image];
    return {tiles.sprites[index], tiles.x[index], tiles.y[index]};
}

// Both outputs must be non-null; they get 0 when the layer holds no snow.
void snowVelocity(int32_t layer, int32_t image, double* vx, double* vy) {
    const auto* snow = dynamic_cast<const SnowSystem*>(systemOf(layer));
    *vx = snow ? snow->images[image].vx : 0;
    *vy = snow ? snow->images[image].vy : 0;
}

int32_t cherryPetalsAlive(int32_t layer) {
    const auto* cherry = dynamic_cast<const CherrySystem*>(systemOf(layer));
    int32_t alive = 0;
    if (cherry)
        for (const Petal& petal : cherry->petals) alive += petal.sprite != nullptr;
    return alive;
}

// slot must be below kPetalCount; t is optional and written only when the layer holds cherry
// blossom.
lmfSPRITE* cherryPetalSprite(int32_t layer, int32_t slot, float* t) {
    const auto* cherry = dynamic_cast<const CherrySystem*>(systemOf(layer));
    if (!cherry) return nullptr;
    if (t) *t = cherry->petals[slot].t;
    return cherry->petals[slot].sprite;
}

// Also -1 when the layer holds no sparkle, and then neither output is written.
int32_t sparkleImage(int32_t layer, lmfSPRITE** sprite, int32_t* transparency) {
    const auto* sparkle = dynamic_cast<const SparkleSystem*>(systemOf(layer));
    if (!sparkle) return -1;
    if (sprite) *sprite = sparkle->image >= 0 ? sparkle->sprites[sparkle->image] : nullptr;
    if (transparency) *transparency = sparkle->transparency;
    return sparkle->image;
}
