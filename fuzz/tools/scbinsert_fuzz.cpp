// Fuzz target: scbinsert's rebuilding of a script from text lines. Input: a 2-byte length n, n
// bytes of text (UTF-8 when the first length byte is odd), then the script.
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "tools/scbinsert/scbinsert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size < 2) return 0;
    const size_t textSize = std::min<size_t>(static_cast<size_t>(data[0] | (data[1] << 8)), size - 2);
    const std::string text(reinterpret_cast<const char*>(data + 2), textSize);
    const std::span<const uint8_t> script(data + 2 + textSize, size - 2 - textSize);
    const auto loadLines = [&](std::vector<std::string>& lines) {
        lines = splitTextLines(text);
        return true;
    };
    rebuildScriptStrings(script, loadLines, (data[0] & 1) != 0);
    return 0;
}
