// The text rasteriser over FreeType and fontconfig.
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace {

// Slant of a synthesised italic: x += 0.207 * y, in 16.16.
constexpr FT_Fixed kItalicShear = 0x0366A;

// One FreeType library serves every font. It is made on the first call by the initialiser of a
// function-local static, which C++ runs once even under concurrent calls. If FT_Init_FreeType
// fails, the null is kept and never retried, so fontOpen then returns null every time.
FT_Library sharedLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return static_cast<FT_Library>(nullptr);
        return made;
    }();
    return library;
}

// The language set must report zh-cn as FcLangEqual. A face listing only another territory of
// Chinese does not pass that test and falls to the charset test, which needs both characters named
// in the trailing comment.
bool supportsChinese(FcPattern* font) {
    FcLangSet* languages = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch && languages &&
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("zh-cn")) == FcLangEqual)
        return true;
    FcCharSet* characters = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch && characters &&
           FcCharSetHasChar(characters, 0x9ED1) && FcCharSetHasChar(characters, 0x4F53);  // 黑, 体
}

// Fixed pitch: declared mono or dual-width (half- and full-width cells, what the game lays text
// out by), or, since many CJK faces declare no spacing, "Mono" in a family name.
bool isMono(FcPattern* font) {
    // A face with no FC_SPACING stays proportional. FC_DUAL, FC_MONO and FC_CHARCELL all compare
    // at or above FC_DUAL, so all three count as fixed pitch.
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL) return true;
    FcChar8* name = nullptr;
    // Every family name of the face is tried, not just the first, and the substring test ignores
    // case, so a family such as "Sans Mono CJK" passes.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasestr(reinterpret_cast<const char*>(name), "mono")) return true;
    return false;
}

// The comparison is exact apart from case, tried against each family name of the face: "Noto Sans"
// does not match a face named "Noto Sans CJK SC".
bool hasFamily(FcPattern* font, const std::string& family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(name), family.c_str()) == 0) return true;
    return false;
}

// The file and index locate the face inside a font file or collection. family is the face's first
// family name. italicStyle records whether the face itself is slanted, which decides the synthetic
// shear.
struct FontChoice {
    std::string file;
    int index = 0;
    std::string family;
    bool mono = false;
    bool italicStyle = false;
};

// The installed family of that name; else the first Chinese face in match order, fixed pitch first.
bool chooseFont(const std::string& family, bool italic, FontChoice& choice) {
    // The mutex makes concurrent fontOpen calls go through the fontconfig query one at a time.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (!FcInit()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    // These preferences only rank the faces. FcFontSort with trim off returns every installed face
    // ordered by closeness, and the loop below applies the real tests in that order.
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Configuration substitution has to run before default substitution, and both before sorting,
    // so that aliases and unset properties are filled in the way fontconfig expects.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPattern* chosen = nullptr;
    if (sorted) {
        FcPattern* named = nullptr;
        FcPattern* chineseMono = nullptr;
        FcPattern* chinese = nullptr;
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcBool scalable = FcFalse;
            // Only a face that states it is not scalable is skipped; one without the property is
            // kept.
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
            if (!named && hasFamily(font, family)) named = font;
            if (supportsChinese(font)) {
                if (!chineseMono && isMono(font)) chineseMono = font;
                if (!chinese) chinese = font;
            }
        }
        // Suppose the family "SimHei" is not installed. named stays null, and the first Chinese
        // fixed-pitch face in sort order wins, then any Chinese face. With no Chinese faces at
        // all, the best match of any kind is used.
        chosen = named ? named : chineseMono ? chineseMono : chinese ? chinese : sorted->nfont > 0 ? sorted->fonts[0] : nullptr;
    }
    bool found = false;
    if (chosen) {
        FcChar8* file = nullptr;
        FcChar8* name = nullptr;
        int slant = FC_SLANT_ROMAN;
        // A chosen face without a file path gives false. A missing FC_INDEX leaves the index at 0.
        if (FcPatternGetString(chosen, FC_FILE, 0, &file) == FcResultMatch) {
            choice.file = reinterpret_cast<const char*>(file);
            FcPatternGetInteger(chosen, FC_INDEX, 0, &choice.index);
            if (FcPatternGetString(chosen, FC_FAMILY, 0, &name) == FcResultMatch)
                choice.family = reinterpret_cast<const char*>(name);
            choice.mono = isMono(chosen);
            FcPatternGetInteger(chosen, FC_SLANT, 0, &slant);
            // Both italic and oblique faces count as slanted here.
            choice.italicStyle = slant != FC_SLANT_ROMAN;
            found = true;
        }
    }
    // The chosen pattern belongs to the sorted set, so its strings are copied into choice before
    // the set is destroyed.
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

// The face is owned by this record. sizes keeps one FreeType size object per scale, so switching
// scale only activates a size that already exists.
struct GameFont {
    FT_Face face = nullptr;
    std::string family;
    int32_t pixelHeight = 0;
    bool mono = false;
    bool syntheticSlant = false;
    std::map<int32_t, FT_Size> sizes;  // by scale

    // Makes the size for the scale current; false when FreeType refuses it.
    bool useScale(int32_t scale) {
        // A new size is activated before FT_Set_Pixel_Sizes because that call sizes the active
        // size. For example, pixelHeight 16 at scale 3 requests 48 pixels. On refusal the new size
        // is freed and nothing is cached.
        auto found = sizes.find(scale);
        if (found == sizes.end()) {
            FT_Size size = nullptr;
            if (FT_New_Size(face, &size) != 0) return false;
            FT_Activate_Size(size);
            if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight * scale)) != 0) {
                FT_Done_Size(size);
                return false;
            }
            found = sizes.emplace(scale, size).first;
        }
        return FT_Activate_Size(found->second) == 0;
    }
};

// The result is null on any of these: no library, a non-positive height, no font chosen, the face
// failing to load, or scale 1 being refused. A synthetic slant is used only when italic is asked
// for and the chosen face is upright.
GameFont* fontOpen(const std::string& family, int32_t pixelHeight, bool italic) {
    FT_Library library = sharedLibrary();
    FontChoice choice;
    if (!library || pixelHeight <= 0 || !chooseFont(family, italic, choice)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, choice.file.c_str(), choice.index, &face) != 0) return nullptr;
    auto* font = new GameFont();
    font->face = face;
    font->family = choice.family;
    font->pixelHeight = pixelHeight;
    font->mono = choice.mono;
    font->syntheticSlant = italic && !choice.italicStyle;
    // Scale 1 is made at once, so a font that cannot be sized at its own height is never returned.
    // fontClose frees the face already opened.
    if (!font->useScale(1)) {
        fontClose(font);
        return nullptr;
    }
    return font;
}

void fontClose(GameFont* font) {
    if (!font) return;
    FT_Done_Face(font->face);  // also frees every size of the face
    delete font;
}

// Each accessor accepts null and gives an empty name, false or 0.
std::string fontFamily(const GameFont* font) { return font ? font->family : std::string(); }
bool fontIsMonospaced(const GameFont* font) { return font && font->mono; }
bool fontSlantIsSynthetic(const GameFont* font) { return font && font->syntheticSlant; }
int32_t fontPixelHeight(const GameFont* font) { return font ? font->pixelHeight : 0; }

namespace {

// Lays the text out (and renders it when bits are wanted) at the scale.
MonoText layOut(GameFont* font, std::u32string_view text, int32_t scale, bool render) {
    MonoText out;
    if (!font || scale <= 0 || !font->useScale(scale)) return out;
    FT_Face face = font->face;
    // The matrix is in 16.16 with xy as the shear, so x' = x + 0.207·y and y is unchanged. Setting
    // it on every call makes a zero shear reset an upright font.
    FT_Matrix shear{0x10000, font->syntheticSlant ? kItalicShear : 0, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
    // The metrics are in 26.6 and are rounded to the nearest pixel: an ascender of 800 (12.5 px)
    // gives (800 + 32) >> 6 = 13.
    const int32_t ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
    const int32_t descent = static_cast<int32_t>((-face->size->metrics.descender + 32) >> 6);
    out.height = ascent + descent;
    const FT_Int32 loadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    // A glyph that fails to load is skipped in both passes, so the measured width and the rendered
    // advance agree.
    for (char32_t character : text) {
        if (FT_Load_Char(face, character, loadFlags) != 0) continue;
        out.width += static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
    }
    // A measurement returns width and height with no bits and rowBytes left unset.
    if (!render) return out;
    // Rows round up to whole bytes: a width of 13 needs 2.
    out.rowBytes = (out.width + 7) / 8;
    out.bits.assign(static_cast<size_t>(out.rowBytes) * out.height, 0);
    int32_t pen = 0;
    for (char32_t character : text) {
        if (FT_Load_Char(face, character, loadFlags | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // Only 1-bit and 8-bit gray bitmaps are drawn, with gray thresholded at 128. A glyph in
        // any other mode still advances the pen.
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (mono || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // The glyph's left edge is the pen plus its bearing. Its top row is measured down from
            // the baseline, which sits at ascent.
            const int32_t left = pen + glyph->bitmap_left, top = ascent - glyph->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int32_t y = top + static_cast<int32_t>(row);
                if (y < 0 || y >= out.height) continue;
                const uint8_t* from = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    // The source bits are most significant first: column 10 reads byte 1, bit 7 −
                    // 2 = 5.
                    const bool set = mono ? ((from[column / 8] >> (7 - column % 8)) & 1) != 0 : from[column] >= 128;
                    if (!set) continue;
                    const int32_t x = left + static_cast<int32_t>(column);
                    // Pixels outside the box are dropped, such as a sheared glyph leaning past the
                    // last advance or a negative left bearing.
                    if (x < 0 || x >= out.width) continue;
                    // The output uses the same order: x = 13 sets byte 1 with mask 0x80 >> 5 =
                    // 0x04.
                    out.bits[static_cast<size_t>(y) * out.rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        // The pen moves by the same rounded advance the measuring pass summed.
        pen += static_cast<int32_t>((glyph->advance.x + 32) >> 6);
    }
    return out;
}

}  // namespace

MonoText fontMeasure(GameFont* font, std::u32string_view text, int32_t scale) { return layOut(font, text, scale, false); }
MonoText fontRenderMono(GameFont* font, std::u32string_view text, int32_t scale) { return layOut(font, text, scale, true); }

// FT_Get_Char_Index returns 0 when the face's charmap has no glyph for the character.
bool fontHasGlyph(GameFont* font, char32_t character) {
    return font && FT_Get_Char_Index(font->face, static_cast<FT_ULong>(character)) != 0;
}

namespace {

// This class adapts the free functions to the TextRasteriser interface. measureWidth runs the
// layout without rendering and keeps only the width.
class SystemTextRasteriser : public TextRasteriser {
public:
    GameFont* openFont(const std::string& family, int32_t pixelHeight, bool italic) override {
        return fontOpen(family, pixelHeight, italic);
    }
    void closeFont(GameFont* font) override { fontClose(font); }
    MonoText renderMono(GameFont* font, std::u32string_view text, int32_t scale) override {
        return fontRenderMono(font, text, scale);
    }
    int32_t measureWidth(GameFont* font, std::u32string_view text, int32_t scale) override {
        return fontMeasure(font, text, scale).width;
    }
    bool hasGlyph(GameFont* font, char32_t character) override { return fontHasGlyph(font, character); }
};

}  // namespace

// A single function-local instance serves the whole process.
TextRasteriser& systemTextRasteriser() {
    static SystemTextRasteriser rasteriser;
    return rasteriser;
}

// fontconfig keeps a few bytes of its parsed configuration for the life of the process; the leak
// checker of sanitizer builds is told so, and nothing else is hidden from it.
#if defined(__SANITIZE_ADDRESS__)
#define VN_FONT_LEAK_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__ and Clang through __has_feature. Either
// one turns the hook on.
#define VN_FONT_LEAK_HOOK 1
#endif
#endif
#ifdef VN_FONT_LEAK_HOOK
// The returned text is a suppression list with one rule per line. extern "C" keeps the unmangled
// name under which the sanitizer runtime looks the function up.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
