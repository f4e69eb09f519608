// Statement text through the page layout and the reveal (any bytes: escapes, lead bytes and ruby
// forms cut anywhere), and the story data member's parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_setup.h"
#include "text/story_text.h"
#include "text/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    parseStoryData(input);

    // The first byte chooses a speaker indent and the word wrap; the rest is two statements split
    // at a NUL.
    const bool speaker = size > 0 && (data[0] & 1);
    const bool wordWrap = size > 0 && (data[0] & 2);
    std::string_view rest = size > 0 ? input.substr(1) : input;
    const size_t cut = rest.find('\0');
    std::string pending;
    appendStatementText(pending, rest.substr(0, cut));
    PageText page;
    for (int pages = 0; pages < 1000 && !pending.empty(); ++pages) {
        page = PageText{};
        const size_t before = pending.size();
        layoutPage(page, pending, speaker, wordWrap);
        if (pending.size() == before && page.allEmpty()) __builtin_trap();  // no progress
        for (const PageLine& line : page.lines) {
            if (line.rubies.size() > static_cast<size_t>(kMaxRubies)) __builtin_trap();
            for (const Ruby& ruby : line.rubies) {
                if (ruby.position < 0 || ruby.position + ruby.baseLength > line.length()) __builtin_trap();
            }
        }
        int32_t steps = 0;
        while (revealStep(page, false)) {
            if (++steps > 100000) __builtin_trap();
        }
        pageText(page);
    }
    if (cut != std::string_view::npos) {
        appendStatementText(pending, rest.substr(cut + 1));
        layoutPage(page, pending, speaker, wordWrap);
    }
    return 0;
}
