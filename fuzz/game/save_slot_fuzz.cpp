// Fuzz target: a slot save file. First byte bit 0 set: the input is the file on disk (an LZE
// stream) read by loadSaveSlot and by the save/load screen's header reader; clear: the decoded
// fields read by both readers directly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_setup.h"
#include "game/game_state.h"
#include "game/save_slot.h"
#include "game/system_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size == 0) return 0;
    const std::span<const uint8_t> input(data + 1, size - 1);
    if (data[0] & 1) {
        static const std::string folder = [] {
            const auto path = std::filesystem::temp_directory_path() / ("vn-fuzz-slot-" + std::to_string(getpid()));
            std::filesystem::create_directories(path);
            return path.string();
        }();
        setSaveDirectory(folder);
        {
            std::ofstream file(savePath(slotFileName(3).c_str()), std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        }
        const SlotHeader header = readSlotFileHeader(3);
        (void)header;
        std::string problem;
        loadSaveSlot(3, &problem);
        clearPendingSnapshot();
    } else {
        const SlotHeader header = readSlotHeader(input);
        (void)header;
        StateSnapshot snapshot;
        decodeSlotData(input, snapshot);
    }
    return 0;
}
