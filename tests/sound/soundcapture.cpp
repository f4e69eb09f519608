// soundcapture: runs the channel operations of a small script on the virtual clock with the
// headless sound device and writes the mixed output as a 16-bit stereo WAVE file.
//
//   soundcapture SCRIPT      (or "-" for standard input)
//
// One command a line, '#' starts a comment:
//   data DIR                 mount DIR/system.bin, sound2.bin and data.bin, then start the sound
//   volume VOICE BGM SE      the three volume words, percent
//   bgm NAME LOOP | stopbgm | fadeoutbgm MS
//   se NAME SLOT LOOP | stopse SLOT | voice NAME | stopvoice | syse INDEX
//   wait MS                  let the virtual clock run
//   capture OUT.wav          write everything mixed since the start
//   status                   print the channel state to standard output
// Each Play command prints its result ("bgm NAME -> 1"). Exit 0, or 2 with "line N: reason".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/frame.h"
#include "res/archive.h"
#include "res/resource.h"
#include "sound/channels.h"
#include "sound/sound_config.h"
#include "sound/sound_device.h"

namespace {

int32_t volumes[3] = {85, 65, 80};  // voice, music, effects

struct VolumeSettings : SoundSettings {
    int32_t configWord(int32_t word) const override {
        if (word == kConfigVoiceVolume) return volumes[0];
        if (word == kConfigBgmVolume) return volumes[1];
        if (word == kConfigSeVolume) return volumes[2];
        return 0;
    }
} volumeSettings;

bool mountFolder(const std::string& folder) {
    for (int32_t slot = 0; slot < kArchiveCount; ++slot) {
        const std::string path = folder + "/" + kArchiveNames[static_cast<size_t>(slot)] + ".bin";
        if (!std::filesystem::exists(path)) continue;
        StreamRef file(lmfStreamOpenFileBuffered(path.c_str(), kStreamWindowSize));
        if (!file) return false;
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        if (!archive) return false;
        mountArchive(static_cast<ArchiveSlot>(slot), archive);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundcapture SCRIPT\n");
        return 2;
    }
    std::string text;
    if (std::string(argv[1]) == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(argv[1]);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read the script\n", argv[1]);
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    clockSetVirtual(true, 1000000);
    setSoundSettings(&volumeSettings);
    bool started = false;
    int status = 0;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& reason) {
        std::fprintf(stderr, "line %d: %s\n", lineNumber, reason.c_str());
        status = 2;
    };
    while (status == 0 && std::getline(lines, line)) {
        ++lineNumber;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) continue;
        std::string name;
        int32_t a = 0, b = 0, c = 0;
        if (command == "data") {
            if (!(words >> name)) { fail("data needs a folder"); break; }
            if (started) { fail("data given twice"); break; }
            if (!mountFolder(name)) { fail("cannot mount the archives of " + name); break; }
            SoundInit();
            soundDevice().setCapture(true);
            started = true;
            continue;
        }
        if (command == "volume") {
            if (!(words >> a >> b >> c)) { fail("volume needs VOICE BGM SE"); break; }
            volumes[0] = a;
            volumes[1] = b;
            volumes[2] = c;
            continue;
        }
        if (command == "wait") {
            if (!(words >> a) || a < 0) { fail("wait needs milliseconds"); break; }
            // One long wait: the poll timers run inside it, time moves by exactly a milliseconds.
            if (a > 0) lmfWait(a * 1000, nullptr);
            continue;
        }
        if (!started) { fail("'" + command + "' before 'data'"); break; }
        if (command == "bgm") {
            if (!(words >> name >> a)) { fail("bgm needs NAME LOOP"); break; }
            std::printf("bgm %s -> %d\n", name.c_str(), PlayBgm(name.c_str(), a != 0) ? 1 : 0);
        } else if (command == "stopbgm") {
            StopBgm();
        } else if (command == "fadeoutbgm") {
            if (!(words >> a)) { fail("fadeoutbgm needs milliseconds"); break; }
            FadeOutBgm(a);
        } else if (command == "se") {
            if (!(words >> name >> a >> b) || a < 0 || a >= kSeSlotCount) { fail("se needs NAME SLOT(0-4) LOOP"); break; }
            std::printf("se %s %d -> %d\n", name.c_str(), a, PlaySe(name.c_str(), a, b != 0) ? 1 : 0);
        } else if (command == "stopse") {
            if (!(words >> a) || a < 0 || a >= kSeSlotCount) { fail("stopse needs SLOT(0-4)"); break; }
            StopSe(a);
        } else if (command == "voice") {
            if (!(words >> name)) { fail("voice needs NAME"); break; }
            std::printf("voice %s -> %d\n", name.c_str(), PlayVoice(name.c_str()) ? 1 : 0);
        } else if (command == "stopvoice") {
            StopVoice();
        } else if (command == "syse") {
            if (!(words >> a)) { fail("syse needs INDEX"); break; }
            PlaySystemSe(a);
        } else if (command == "capture") {
            if (!(words >> name)) { fail("capture needs a file"); break; }
            if (!soundDevice().writeCapture(name.c_str())) { fail("cannot write " + name); break; }
        } else if (command == "status") {
            std::printf("bgm active=%d fading=%d rested=%d name=%s voice playing=%d length=%d\n", IsBgmActive(),
                        IsBgmFading(), IsBgmFadeRested(), CurrentBgmName(), IsVoicePlaying(), GetVoiceLength());
        } else {
            fail("unknown command '" + command + "'");
        }
        std::fflush(stdout);
    }
    if (started) {
        StopBgm();
        StopVoice();
        StopAllSe();
        SoundTerm();
    }
    closeArchives();
    threadContextReset();
    clockSetVirtual(false);
    return status;
}
