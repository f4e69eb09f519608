// Writes seed inputs for the fuzz targets whose folders have no seed writer of their own:
// fuzz_seeds DIR creates DIR/<target>/ (the target's name without "fuzz_") with small well-formed
// inputs in each target's input layout, made with the project's own writers where there is one.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/player_settings.h"
#include "game/save_slot.h"
#include "game/system_file.h"
#include "platform/registry.h"
#include "res/archive.h"
#include "res/archive_writer.h"
#include "sound/media.h"
#include "tools/scbtool/listing.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

bool ok = true;

void write(const fs::path& root, std::string_view target, std::string_view name, const Bytes& bytes) {
    const fs::path folder = root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (folder / name).c_str());
        ok = false;
    }
}

void write(const fs::path& root, std::string_view target, std::string_view name, std::string_view text) {
    write(root, target, name, Bytes(text.begin(), text.end()));
}

Bytes prefixed(std::initializer_list<uint8_t> head, std::span<const uint8_t> rest) {
    Bytes out(head);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

Bytes textBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Listings that between them use every opcode, both string forms, labels, the typed operand
// kinds and raw bytes.
constexpr std::string_view kStoryListing = R"(.locals 2
.stamp 000102030405060708090A0B0C0D0E0F
.code
        WINDOW_STYLE 0
        BGM_PLAY "bgm01", 1
        SHOW_IMAGE 0, "bg01", 0, 0
        FADE_IN 0, 0, 0, 500
        TEXT "\xcb\xd5\xc7\xe7\xa1\xb8hello\xa1\xb9"
        VOICE "mak001"
        TEXT "(base,ruby) plain\\ntext"
        CHOICE 2, "one", first, "two", second
first:
        CALC local[0], local[0], 1, 0
        SET_FLAG 3, 1
        JUMP done
second:
        TEST_JUMP 1, global[3], 2, 1, done
        CALC global[1], typed(7, 2), 5, 1
done:
        SET_CHAPTER 2
        WAIT_CLICK 1000
        SAVE_PROMPT
        END_SCRIPT
)";

constexpr std::string_view kEffectsListing = R"(.locals 0
.code
        AUTO_REFRESH_OFF
        SHOW_IMAGE 1, "ch01", -20, 40
        LAYER_OPACITY 1, 128, 300
        LAYER_MOVE 1, 10, -10, 400
        WAIT_MOVES
        IMAGE_DISSOLVE 0, "bg02", 300
        IMAGE_CROSSFADE 0, "bg03", 300
        ANIMATION 2, "anim01", 0, 0
        PARTICLES 3, 1
        SHAKE 3, 1
        WAIT_SHAKE
        SE_PLAY "se01", 0, 0
        SE_STOP 0
        BGM_FADE_OUT 500
        WAIT_BGM_FADE
        BGM_QUEUE "bgm02"
        BGM_STOP
        FADE_OUT 255, 255, 255, 200
        WAIT_FADES
        WAIT_ALL
        WAIT 100
        CLEAR_LAYER 1
        CLEAR_ALL_LAYERS
        AUTO_REFRESH_ON
        WINDOW_SHOW 1
        MOVIE 1
        VOICE_STOP
        GALLERY_OFF 1
        END_SCRIPT
)";

constexpr std::string_view kCallListing = R"(.code
        SUB_CALL sub
        SET_NUMBER_REGISTER 1, -5
        SET_STRING_REGISTER 2, 0
        SHOW_IMAGE -1, $0, 0, 0
        NOP
        NOP_28
        NOP_48
        NOP_STRING $1, 7
        .byte 0x33, 0xFF
        LOAD_SCRIPT "next"
sub:
        SUB_RETURN
.strings
$0 "bg01"
$1 "unused \x80\xff"
)";

Bytes assemble(std::string_view listing) {
    Bytes file;
    std::string error;
    if (!assembleScript(listing, file, error)) {
        std::fprintf(stderr, "fuzz_seeds: a seed listing does not assemble: %s\n", error.c_str());
        ok = false;
    }
    return file;
}

Bytes littleEndian16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// An animation file: end mode, frame count, then per frame an image line, duration, x, y and a
// sound line.
Bytes animation(std::string_view mode, const std::vector<std::pair<std::string, std::string>>& frames) {
    Bytes out = textBytes(std::string(mode) + "\n");
    const Bytes count = littleEndian16(static_cast<uint16_t>(frames.size()));
    out.insert(out.end(), count.begin(), count.end());
    int16_t x = 0;
    for (const auto& [image, sound] : frames) {
        const Bytes name = textBytes(image + "\n");
        out.insert(out.end(), name.begin(), name.end());
        for (uint16_t number : {uint16_t{100}, static_cast<uint16_t>(x), uint16_t{0xFFF6}}) {
            const Bytes word = littleEndian16(number);
            out.insert(out.end(), word.begin(), word.end());
        }
        const Bytes line = textBytes(sound + "\n");
        out.insert(out.end(), line.begin(), line.end());
        x = static_cast<int16_t>(x + 12);
    }
    return out;
}

// A text length, the text, then the script: the layout of the scbinsert and vnlint targets.
Bytes textThenScript(std::string_view text, bool utf8, std::span<const uint8_t> script) {
    std::string lines(text);
    if ((lines.size() & 1) != (utf8 ? 1u : 0u)) lines += '\n';  // the length's low bit says UTF-8
    Bytes out = {static_cast<uint8_t>(lines.size()), static_cast<uint8_t>(lines.size() >> 8)};
    out.insert(out.end(), lines.begin(), lines.end());
    out.insert(out.end(), script.begin(), script.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path root = argv[1];

    // Scripts, and the same scripts as listings.
    const std::vector<std::pair<std::string, Bytes>> scripts = {
        {"story", assemble(kStoryListing)}, {"effects", assemble(kEffectsListing)}, {"calls", assemble(kCallListing)}};
    for (const auto& [name, script] : scripts) {
        write(root, "script_run", name, script);
        write(root, "scbtool_disasm", name, script);
        std::string listing, error;
        if (!disassembleScript(script, listing, error)) ok = false;
        write(root, "scbtool_asm", name, listing);
    }
    write(root, "scbtool_asm", "hand_written", kStoryListing);

    // Text lines put back into a script: GBK and UTF-8 texts, one line per string.
    const Bytes& story = scripts[0].second;
    write(root, "scbinsert", "gbk_lines", textThenScript("\xcb\xd5\xc7\xe7\xa1\xb8new\xa1\xb9\nline two\n", false, story));
    write(root, "scbinsert", "utf8_lines", textThenScript("\xe8\x8b\x8f\xe6\x99\xb4\xe3\x80\x8cnew\xe3\x80\x8d\nline two\n", true, story));
    write(root, "vnlint", "gbk_lines", textThenScript("\xcb\xd5\xc7\xe7\xa1\xb8" "a long line " + std::string(80, 'w') + "\xa1\xb9\n", false, story));
    write(root, "vnlint", "utf8_lines", textThenScript("(base,ruby)\\n\xe4\xbd\xa0\xe5\xa5\xbd\n", true, story));

    // An archive holding a script, a picture name and a typed "$$$" member, for the unpacker with
    // option bytes for -q, -d and -f scb.
    std::string error;
    Bytes archive;
    if (!buildArchive({{"1n.scb", story, EncodeMode::Lze},
                       {"bg01.png", textBytes("not really a picture"), EncodeMode::Stored},
                       {"story.txt", textBytes("speaker a\nvoice-prefix mak\n"), EncodeMode::LzVarint}},
                      {2, 512, 4}, archive, error)) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
        ok = false;
    }
    write(root, "unpacker", "plain", prefixed({0}, archive));
    write(root, "unpacker", "quiet_dump", prefixed({0x03}, archive));
    write(root, "unpacker", "scb_only", prefixed({0x10}, archive));

    // LZ-varint streams: the first byte picks the output size (times 97).
    const Bytes repeated = textBytes(std::string(150, 'a') + "abcabcabc the end of the text");
    write(root, "lzvarint", "repeats", prefixed({2}, lzVarintEncode(repeated)));
    write(root, "lzvarint", "short_output", prefixed({1}, lzVarintEncode(repeated)));

    // Animation files, decoded (odd first byte) and LZE-compressed (even).
    const Bytes anim = animation("loop", {{"anim01_0", "se01"}, {"anim01_1", ""}, {"anim01_2", ""}});
    write(root, "anb", "decoded_loop", prefixed({1}, anim));
    write(root, "anb", "lze_loop", prefixed({0}, lzeCompress(anim)));
    write(root, "anb", "decoded_delete", prefixed({1}, animation("delete", {{"x", ""}})));

    // system.sav: its decoded fields (even first byte) and as on disk (odd).
    const Bytes system = encodeSystemData();
    write(root, "system_file", "decoded", prefixed({0}, system));
    write(root, "system_file", "on_disk", prefixed({1}, lzeCompress(system)));

    // A slot: its decoded fields (even first byte) and as on disk (odd).
    const Bytes slot = encodeSlotData(1700000000, {}, "\xcb\xd5\xc7\xe7\xa1\xb8page text\xa1\xb9");
    write(root, "save_slot", "decoded", prefixed({0}, slot));
    write(root, "save_slot", "on_disk", prefixed({1}, lzeCompress(slot)));

    // Settings files.
    PlayerSettings settings;
    settings.selfVoicing = true;
    write(root, "player_settings", "formatted", formatPlayerSettings(settings));
    write(root, "player_settings", "with_bom", "\xEF\xBB\xBF# comment\r\nself_voicing = off\r\n");
    write(root, "player_settings", "pad_layout",
          "pad.confirm=b\npad.cancel=a\npad.hide=none\npad.skip=lefttrigger\npad.menu=triangle\npad.jump=x\n");

    // Statement text and story data: a speaker flag byte, then two statements split at a NUL.
    write(root, "message_text", "escapes", "\x01\xcb\xd5\xc7\xe7\xa1\xb8\\ia\\Vb\\Kc\\nd\\xe\xa1\xb9" + std::string(1, '\0') + "(base,ruby)tail");
    write(root, "message_text", "story_data", "# story\nspeaker \xe8\x8b\x8f\xe6\x99\xb4\nvoice-prefix mak\n");

    // Test-mode input scripts.
    write(root, "input_script", "every_event",
          "0 keydown enter\n1 keyup enter\n2 key F6\n3 key numpad5\n4 key 0x20\n5 move 10 20\n6 click left\n"
          "7 buttondown right\n8 buttonup right\n9 wheel -3\n10 focus-loss\n11 focus-gain\n12 screenshot\n"
          "13 close # answered below\n14 key y\n");
    write(root, "input_script", "controller_and_touch",
          "0 pad-added\n1 pad a\n2 paddown leftshoulder\n3 padup leftshoulder\n4 padaxis leftx -32768\n"
          "5 padaxis righty 32767\n6 padaxis lefttrigger 20000\n7 pad-removed\n8 touchdown 100 200\n"
          "9 touchmove 120 200\n10 touchup 120 200\n11 tap 400 300\n");

    // Registry file and mount table.
    RegistryValues values;
    values.keys["Software\\Lumenfold\\Noctura"]["InstallFolder"] = "/games/noctura";
    values.keys["Software\\Lumenfold\\Noctura"]["CDROM"] = "/media/cdrom/";
    write(root, "registry", "formatted", formatRegistry(values) + "; comment\n# comment\nnot a value\n");
    write(root, "mountinfo", "typical",
          "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
          "35 22 0:30 / /media/cdrom ro,nosuid shared:20 - iso9660 /dev/sr0 ro\n"
          "36 22 0:31 / /mnt/with\\040space rw - vfat /dev/sdb1 rw\n");

    // Ogg Vorbis: short stereo and mono files, one with a loop comment; odd lengths loop.
    OggOptions stereo;
    write(root, "ogg", "stereo", encodeOgg(testSignal(2000, 2, 44100), stereo));
    OggOptions looping;
    looping.channels = 1;
    looping.rate = 22050;
    looping.comments = {"COMMENT=loop=500"};
    Bytes looped = encodeOgg(testSignal(1500, 1, 22050), looping);
    if (looped.size() % 2 == 0) looped.push_back(0);
    write(root, "ogg", "mono_loop", looped);
    return ok ? 0 : 1;
}
