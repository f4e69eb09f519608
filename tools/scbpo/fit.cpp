// The text-fit check of translations, on vnlint's layout.
#include "tools/scbpo/fit.h"

#include <set>
#include <string_view>

#include "tools/vnlint/lint.h"

namespace {

// What vnlint finds about room: more pages than one, a line or ruby past the window, a choice
// wider than its box. Its other findings (escapes, glyphs) are its own report's concern.
bool isFitKind(std::string_view kind) {
    static const std::set<std::string_view> kinds{"pages", "line-width", "ruby", "ruby-dropped", "choice-width"};
    return kinds.count(kind) > 0;
}

}  // namespace

std::vector<FitFinding> checkFit(const GameScript& script, const std::map<uint32_t, Translation>& translations,
                                 const std::vector<std::string>& speakers, bool latinWordWrap) {
    std::vector<FitFinding> findings;
    ImportResult imported;
    std::vector<ImportProblem> problems;
    const bool ok = importScript(script, translations, imported, problems);
    for (const ImportProblem& problem : problems)
        if (problem.error) findings.push_back({problem.poPath, problem.line, "not-gbk", problem.message});
    if (!ok || !imported.changed) return findings;

    LintInput input;
    input.name = script.name;
    input.path = script.path;
    input.script = imported.script;
    LintSettings settings;
    settings.speakers = speakers;
    settings.latinWordWrap = latinWordWrap;
    FixedMetrics metrics;
    const LintReport report = lintScript(input, settings, metrics);
    for (const LintFinding& finding : report.findings) {
        if (finding.stringIndex < 0 || !isFitKind(finding.kind)) continue;
        const auto it = translations.find(static_cast<uint32_t>(finding.stringIndex));
        if (it == translations.end()) continue;
        const PoEntry& entry = *it->second.entry;
        // Only what the translation put there: an entry left as it was is the original's concern.
        if (entry.fuzzy() || entry.str.empty() || entry.str == entry.id) continue;
        findings.push_back({it->second.poPath, entry.line, finding.kind, *entry.context + ": " + finding.message});
    }
    return findings;
}
