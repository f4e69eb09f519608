// Fuzz target: read arbitrary text as a PO catalogue; what is accepted must write and read back
// to the same messages, and every byte of a translation must be located on a line of the file.
#include <cstdlib>
#include <string>

#include "fuzz_setup.h"
#include "tools/gametext/po.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PoCatalogue catalogue;
    PoError error;
    if (!readPo(text, catalogue, error)) {
        if (error.line < 0 || error.message.empty() || !catalogue.entries.empty()) std::abort();
        return 0;
    }
    int32_t lines = 1;
    for (const char c : catalogue.source) lines += c == '\n';
    for (const PoEntry& entry : catalogue.entries) {
        for (size_t byte = 0; byte < entry.str.size(); ++byte) {
            int32_t line = 0, column = 0;
            locateInStr(catalogue, entry, byte, line, column);
            if (line < 1 || line > lines || column < 1) std::abort();
        }
    }
    PoCatalogue again;
    if (!readPo(writePo(catalogue.entries), again, error)) std::abort();
    if (again.entries.size() != catalogue.entries.size()) std::abort();
    for (size_t i = 0; i < again.entries.size(); ++i) {
        const PoEntry& a = catalogue.entries[i];
        const PoEntry& b = again.entries[i];
        if (a.id != b.id || a.str != b.str || a.context != b.context || a.obsolete != b.obsolete || a.flags != b.flags)
            std::abort();
    }
    return 0;
}
