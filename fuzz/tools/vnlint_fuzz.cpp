// Fuzz target: vnlint's checks. Input: a 2-byte length n (odd first byte: the text is UTF-8), n
// bytes of an edited text file, then a script. The script is checked as it is and with the
// text's lines put in, each page and line held to the layout's bounds.
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "tools/vnlint/lint.h"

namespace {

void check(const LintReport& report, size_t stringsEnd) {
    for (const LintStatement& statement : report.statements) {
        for (const LintLine& line : statement.lines) {
            if (line.start < 0 || line.start > line.end || static_cast<size_t>(line.end) > stringsEnd) __builtin_trap();
            if (line.page < 1 || line.page > statement.pages || line.line < 1 || line.line > kPageLines) __builtin_trap();
            if (line.text.size() > 4096) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    if (size < 2) return 0;
    const size_t textSize = std::min<size_t>(static_cast<size_t>(data[0] | (data[1] << 8)), size - 2);
    const std::string text(reinterpret_cast<const char*>(data + 2), textSize);
    const std::span<const uint8_t> script(data + 2 + textSize, size - 2 - textSize);
    FixedMetrics metrics;
    metrics.missing = U"\uFFFD";
    LintSettings settings;
    settings.speakers = {"\xcb\xd5\xc7\xe7", "a"};  // 苏晴, and a one-byte name
    LintInput input;
    input.name = input.path = "f.scb";
    input.script.assign(script.begin(), script.end());
    check(lintScript(input, settings, metrics), script.size());
    LintInput fromText;
    std::string error;
    if (lintInputFromText("f.scb", "f.scb", text, script, (data[0] & 1) != 0, fromText, error))
        check(lintScript(fromText, settings, metrics), fromText.script.size());
    return 0;
}
