// vnlint on translators' catalogues.
#include "tools/vnlint/lint_po.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "res/scb.h"
#include "text/codepage.h"

namespace {

LintFinding findingOf(const ImportProblem& problem, std::string kind) {
    LintFinding finding;
    finding.stringIndex = problem.stringIndex;
    finding.file = problem.poPath;
    finding.textLine = problem.line;
    finding.column = problem.column;
    finding.kind = std::move(kind);
    finding.message = problem.message;
    return finding;
}

// Whether import would take the entry's msgstr, its msgid being the script's text.
bool translated(const PoEntry& entry) { return !entry.obsolete && !entry.fuzzy() && !entry.str.empty(); }

int32_t msgstrLine(const PoEntry& entry) { return entry.strPieces.empty() ? entry.line : entry.strPieces.front().line; }

}  // namespace

LintInput lintInputFromCatalogues(const GameScript& script, const std::map<uint32_t, Translation>& translations,
                                  std::set<uint32_t>& inUse) {
    LintInput input;
    input.name = script.name;
    input.path = script.path;
    ScbScript original;
    std::string error;
    if (parseScb(script.bytes, original, &error)) {
        for (uint32_t i = 0; i < original.header.stringCount; ++i) input.originals.emplace_back(original.string(i).value_or(""));
    }
    std::map<uint32_t, Translation> usable = translations;
    ImportResult result;
    std::vector<ImportProblem> problems;
    bool imported = importScript(script, usable, result, problems);
    // The translations import refuses keep the original, so that the rest is still checked.
    std::set<int32_t> refused, leftOut;
    for (const ImportProblem& problem : problems) {
        if (problem.stringIndex >= 0) (problem.error ? refused : leftOut).insert(problem.stringIndex);
        // Import's errors are text GBK cannot hold or a line break; its warnings, stale entries.
        const bool notGbk = problem.error && problem.message.starts_with("GBK cannot hold");
        if (problem.stringIndex >= 0) input.findings.push_back(findingOf(problem, notGbk ? "not-gbk" : "po-entry"));
    }
    if (!imported && !refused.empty()) {
        for (const int32_t index : refused) usable.erase(static_cast<uint32_t>(index));
        std::vector<ImportProblem> again;
        imported = importScript(script, usable, result, again);
    }
    // A script import cannot read or rebuild is linted as it is: lintScript reports what is wrong.
    input.script = imported ? result.script : script.bytes;
    inUse.clear();
    for (const auto& [index, translation] : usable) {
        if (imported && translated(*translation.entry) && !leftOut.count(static_cast<int32_t>(index))) inUse.insert(index);
    }
    return input;
}

void placeFindingsOnCatalogues(LintReport& report, const std::map<uint32_t, Translation>& translations,
                               const std::set<uint32_t>& inUse) {
    for (LintFinding& finding : report.findings) {
        if (finding.stringIndex < 0 || !finding.file.empty()) continue;
        const auto it = translations.find(static_cast<uint32_t>(finding.stringIndex));
        if (it == translations.end()) continue;
        const Translation& translation = it->second;
        const PoEntry& entry = *translation.entry;
        finding.file = translation.poPath;
        finding.textLine = msgstrLine(entry);
        finding.column = 0;
        if (!inUse.count(it->first)) {
            finding.message += entry.fuzzy()       ? " (the entry is fuzzy: the original's text)"
                               : entry.str.empty() ? " (the entry is untranslated: the original's text)"
                                                   : " (the translation is left out: the original's text)";
            continue;
        }
        // The byte of the GBK text is a character of the msgstr: count the UTF-8 before it.
        std::string gbk, before;
        if (finding.byte >= 0 && utf8ToGbk(entry.str, gbk) && static_cast<size_t>(finding.byte) <= gbk.size() &&
            gbkToUtf8(std::string_view(gbk).substr(0, static_cast<size_t>(finding.byte)), before)) {
            locateInStr(*translation.catalogue, entry, before.size(), finding.textLine, finding.column);
        }
    }
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const LintFinding& a, const LintFinding& b) {
        return std::tie(a.file, a.textLine, a.column) < std::tie(b.file, b.textLine, b.column);
    });
}
