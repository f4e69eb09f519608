// scbpo: the game's text as gettext PO catalogues: export templates, import translations,
// report the state of a translation.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "tools/gametext/catalogue.h"
#include "tools/scbpo/fit.h"
#include "tools/gametext/sources.h"
#include "tools/gametext/translations.h"
#include "tools/tool_command_line.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "scbpo";

#define SCBPO_USAGE                                                        \
    "usage: scbpo export [--story FILE] INPUT (-o DIR | --pot FILE)\n"     \
    "       scbpo import [--text] INPUT -o DIR PO...\n"                    \
    "       scbpo status [--story FILE] INPUT PO...\n"                     \
    "       scbpo --help | --version\n"

constexpr const char* kUsage = SCBPO_USAGE;
// toolcli::answerEarlyRequest prints this for --help. The exit codes it lists are the ones main,
// runImport and runStatus return.
constexpr const char* kHelp =
    SCBPO_USAGE
    "\n"
    "The game's text as gettext PO catalogues (UTF-8), for the tools translators use.\n"
    "\n"
    "INPUT is a folder with system.bin, sound2.bin, data.bin (every script of the archives),\n"
    "a folder of .scb scripts, or an unpacker working folder (its scripts in SCB_dir).\n"
    "PO is a .po file or a folder of them.\n"
    "\n"
    "export  writes a template with every string a TEXT statement or a choice shows: one\n"
    "        DIR/SCRIPT.pot per script (-o), or one FILE for the whole game (--pot). The\n"
    "        context names the script and the string (\"1n.scb:12\"); comments give the speaker,\n"
    "        choice options, the voice, the previous and next line and what the escapes do.\n"
    "import  writes every script of INPUT to DIR with the translations of the catalogues, GBK:\n"
    "        as .scb scripts, or with --text as the text files scbinsert reads. Untranslated and\n"
    "        fuzzy entries keep the original. A script with a translation GBK cannot hold is\n"
    "        not written; the error names the catalogue's line and column.\n"
    "status  counts translated, fuzzy and untranslated entries per script and for the game, and\n"
    "        lists the translations that no longer fit the message window, by catalogue line.\n"
    "\n"
    "Options:\n"
    "  --story FILE  the story data (story.txt): speaker names, word wrap; default: the input's own\n"
    "  --text        import: write text files for scbinsert instead of scripts\n"
    "  --help        print this help\n"
    "  --version     print the version\n"
    "\n"
    "Exit status: 0 success, 1 errors in the input or the catalogues (import: some scripts not\n"
    "written; status: translations that do not fit), 2 a wrong command line.\n";

// Filled by parseArguments. command is export, import or status, and catalogues holds every
// positional argument after INPUT.
struct Options {
    std::string command;
    std::string input;
    std::string outDir;
    std::string potFile;
    std::string storyFile;
    bool text = false;
    std::vector<std::string> catalogues;
};

// Returns false when it refuses the command line, after printing a reason through toolcli::refuse.
// It also returns false when there are no arguments at all, printing nothing, and main then prints
// the usage. Options may come anywhere after the command, and a repeated -o, --pot or --story
// keeps its last value.
bool parseArguments(int argc, char** argv, Options& options) {
    if (argc < 2) return false;
    options.command = argv[1];
    if (options.command != "export" && options.command != "import" && options.command != "status") {
        toolcli::refuse(kProgram, "unknown command", options.command, kUsage);
        return false;
    }
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // These three options always consume the next argument, even one that starts with a dash,
        // so "-o --text" makes "--text" the output folder.
        const bool takesValue = toolcli::isOneOf(arg, {"-o", "--pot", "--story"});
        if (takesValue) {
            if (i + 1 >= argc) {
                toolcli::refuse(kProgram, "a value must follow", arg, kUsage);
                return false;
            }
            (arg == "-o" ? options.outDir : arg == "--pot" ? options.potFile : options.storyFile) = argv[++i];
        } else if (arg == "--text") {
            options.text = true;
        } else if (toolcli::looksLikeOption(arg)) {
            toolcli::refuse(kProgram, "unknown option", arg, kUsage);
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // Each problem phrase below is passed with the command name after it as the subject of the
    // message.
    const auto refuse = [&](const char* problem) {
        toolcli::refuse(kProgram, problem, options.command, kUsage);
        return false;
    };
    if (positional.empty()) return refuse("no INPUT given to");
    options.input = positional[0];
    // Everything after the first positional argument is taken as a PO path; the checks below
    // decide whether the command allows any.
    options.catalogues.assign(positional.begin() + 1, positional.end());
    if (options.command == "export") {
        if (!options.catalogues.empty()) return refuse("one INPUT only for");
        // Equal emptiness means both or neither were given, and export needs exactly one
        // destination.
        if (options.outDir.empty() == options.potFile.empty()) return refuse("-o DIR or --pot FILE (one of them) for");
        if (options.text) return refuse("--text is for import, not");
    } else {
        if (options.catalogues.empty()) return refuse("no PO catalogue given to");
        if (!options.potFile.empty()) return refuse("--pot is for export, not");
        if (options.command == "import" && options.outDir.empty()) return refuse("-o DIR is needed for");
        if (options.command == "status" && (options.text || !options.outDir.empty())) return refuse("-o and --text are not for");
    }
    return true;
}

// Truncates any existing file. The stream is closed before the check, so a failure while flushing
// the last buffered bytes also counts as an error.
bool writeWholeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

// The error from create_directories is not checked on its own. Success is judged by whether a
// folder stands there afterwards, which also accepts one that already existed.
bool makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return fs::is_directory(folder, error);
}

// Drops the last four characters, the extension of a name such as "1n.scb", giving "1n"; a name of
// four characters or fewer is kept as it is.
std::string baseName(const std::string& scriptName) {
    return scriptName.size() > 4 ? scriptName.substr(0, scriptName.size() - 4) : scriptName;
}

// Builds every output in memory first and writes them only at the end. A script that fails to
// export is reported and skipped while the others are still written. That failure, or any file
// that cannot be written, makes the status 1.
int runExport(const Options& options, const GameInput& game) {
    int status = 0;
    std::vector<std::pair<fs::path, std::string>> outputs;
    // The whole-game template starts with one header; the per-script headers are left behind when
    // their entries are moved in below.
    std::vector<PoEntry> whole{templateHeader("the whole game")};
    for (const GameScript& script : game.scripts) {
        std::vector<PoEntry> entries{templateHeader(script.name)};
        std::string error;
        if (!exportScript(script, game.speakers, entries, error)) {
            std::fprintf(stderr, "%s: %s: not a script: %s\n", kProgram, script.path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        // Minus one for the header entry that each list starts with.
        std::printf("%s: %zu messages\n", script.name.c_str(), entries.size() - 1);
        if (options.potFile.empty()) {
            outputs.push_back({fs::path(options.outDir) / (baseName(script.name) + ".pot"), writePo(entries)});
        } else {
            whole.insert(whole.end(), std::make_move_iterator(entries.begin() + 1), std::make_move_iterator(entries.end()));
        }
    }
    // With --pot no folder is made, so FILE's folder must already exist for the write to succeed.
    if (!options.potFile.empty()) {
        outputs.push_back({options.potFile, writePo(whole)});
    } else if (!makeFolder(options.outDir)) {
        std::fprintf(stderr, "%s: %s: cannot make the folder\n", kProgram, options.outDir.c_str());
        return 1;
    }
    for (const auto& [path, text] : outputs) {
        if (!writeWholeFile(path, text)) {
            std::fprintf(stderr, "%s: %s: cannot write the file\n", kProgram, path.c_str());
            status = 1;
        }
    }
    return status;
}

// A problem with a line number gets the file:line:column: form; one without a line names only the
// file.
void printProblem(const ImportProblem& problem) {
    if (problem.line > 0) {
        std::fprintf(stderr, "%s:%d:%d: %s: %s\n", problem.poPath.c_str(), problem.line, problem.column,
                     problem.error ? "error" : "warning", problem.message.c_str());
    } else {
        std::fprintf(stderr, "%s: %s: %s\n", problem.poPath.c_str(), problem.error ? "error" : "warning",
                     problem.message.c_str());
    }
}

// The catalogues of the command line with their entries by script; false after reporting the
// first catalogue that cannot be read.
bool loadTranslations(const Options& options, const GameInput& game, std::vector<LoadedCatalogue>& catalogues,
                      TranslationTable& table) {
    ImportProblem problem;
    if (!readCatalogues(options.catalogues, catalogues, problem)) {
        // A read failure with no line, such as an unopenable file, is printed with the program
        // prefix instead of as a catalogue position.
        if (problem.line > 0) {
            printProblem(problem);
        } else {
            std::fprintf(stderr, "%s: %s: %s\n", kProgram, problem.poPath.c_str(), problem.message.c_str());
        }
        return false;
    }
    std::vector<ImportProblem> warnings;
    // Warnings from matching catalogue entries to scripts are only printed; they never make this
    // function fail.
    table = translationsByScript(game, catalogues, warnings);
    for (const ImportProblem& warning : warnings) printProblem(warning);
    return true;
}

// Every string, the last one included, ends with CR LF; an empty list gives an empty file.
std::string textFileOf(const std::vector<std::string>& strings) {
    std::string text;
    for (const std::string& string : strings) text += string + "\r\n";
    return text;
}

// A catalogue that cannot be read stops the run before the output folder is made or any script
// written. After that each script is imported on its own: one that importScript rejects is
// reported as not written, the rest still go out, and the status becomes 1.
int runImport(const Options& options, const GameInput& game) {
    std::vector<LoadedCatalogue> catalogues;
    TranslationTable table;
    if (!loadTranslations(options, game, catalogues, table)) return 1;
    if (!makeFolder(options.outDir)) {
        std::fprintf(stderr, "%s: %s: cannot make the folder\n", kProgram, options.outDir.c_str());
        return 1;
    }
    int status = 0;
    // A script that no catalogue names is imported against this empty map, so it is still written.
    const std::map<uint32_t, Translation> none;
    for (const GameScript& script : game.scripts) {
        const auto found = table.find(&script);
        ImportResult result;
        std::vector<ImportProblem> problems;
        const bool ok = importScript(script, found == table.end() ? none : found->second, result, problems);
        for (const ImportProblem& problem : problems) printProblem(problem);
        const fs::path output = fs::path(options.outDir) / script.name;
        if (!ok) {
            std::fprintf(stderr, "%s: %s: not written\n", kProgram, output.c_str());
            status = 1;
            continue;
        }
        // With --text the result's string list becomes a text file for scbinsert; otherwise the
        // rebuilt script bytes are written.
        const std::string bytes = options.text ? textFileOf(result.strings)
                                               : std::string(result.script.begin(), result.script.end());
        if (!writeWholeFile(output, bytes)) {
            std::fprintf(stderr, "%s: %s: cannot write the file\n", kProgram, output.c_str());
            status = 1;
            continue;
        }
        std::printf("%s: %d translations\n", output.c_str(), result.applied);
    }
    return status;
}

// tooLong counts catalogue entries, not findings, so an entry that is too long in several ways
// counts once.
struct Counts {
    int32_t translated = 0, fuzzy = 0, untranslated = 0, tooLong = 0;
};

void printCounts(const std::string& what, const Counts& counts) {
    std::printf("%s: %d translated, %d fuzzy, %d untranslated, %d not fitting\n", what.c_str(), counts.translated,
                counts.fuzzy, counts.untranslated, counts.tooLong);
}

// Only scripts in the translation table are counted and checked. The per-script lines come out
// sorted by script name because perScript is an ordered map. The game total follows, then every
// finding sorted by catalogue path and line.
int runStatus(const Options& options, const GameInput& game) {
    std::vector<LoadedCatalogue> catalogues;
    TranslationTable table;
    if (!loadTranslations(options, game, catalogues, table)) return 1;
    std::map<std::string, Counts> perScript;
    Counts total;
    std::vector<FitFinding> findings;
    for (const auto& [script, translations] : table) {
        Counts& counts = perScript[script->name];
        for (const auto& [index, translation] : translations) {
            const PoEntry& entry = *translation.entry;
            // An empty msgstr counts as untranslated even when it is marked fuzzy; fuzzy counts
            // only entries that have text. For example, entries with msgstr "", a fuzzy "x" and a
            // plain "y" give 1 untranslated, 1 fuzzy and 1 translated.
            int32_t& count = entry.str.empty() ? counts.untranslated : entry.fuzzy() ? counts.fuzzy : counts.translated;
            ++count;
        }
        std::vector<FitFinding> found = checkFit(*script, translations, game.speakers, game.latinWordWrap);
        std::set<std::pair<std::string, int32_t>> entries;  // a statement may be too long in several ways
        for (const FitFinding& finding : found)
            if (finding.kind != "not-gbk") entries.insert({finding.poPath, finding.line});
        counts.tooLong = static_cast<int32_t>(entries.size());
        findings.insert(findings.end(), found.begin(), found.end());
    }
    for (const auto& [name, counts] : perScript) {
        printCounts(name, counts);
        total.translated += counts.translated;
        total.fuzzy += counts.fuzzy;
        total.untranslated += counts.untranslated;
        total.tooLong += counts.tooLong;
    }
    printCounts("game", total);
    std::sort(findings.begin(), findings.end(), [](const FitFinding& a, const FitFinding& b) {
        return a.poPath != b.poPath ? a.poPath < b.poPath : a.line < b.line;
    });
    for (const FitFinding& finding : findings)
        std::printf("%s:%d: %s: %s\n", finding.poPath.c_str(), finding.line, finding.kind.c_str(), finding.message.c_str());
    // Any finding, a not-gbk one included, makes the exit status 1.
    return findings.empty() ? 0 : 1;
}

}  // namespace

// --help and --version are answered before the command line is parsed and end with status 0.
int main(int argc, char** argv) {
    if (toolcli::answerEarlyRequest(argc, argv, kProgram, kHelp)) return 0;
    Options options;
    if (!parseArguments(argc, argv, options)) {
        // parseArguments printed nothing for a missing command, so the usage is shown here; both
        // kinds of refusal exit with 2.
        if (argc < 2) std::fputs(kUsage, stderr);
        return 2;
    }
    GameInput game;
    std::string error;
    if (!gatherGame(options.input, options.storyFile, game, error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return 1;
    }
    // Files or members that could not be read make the status at least 1, but the command still
    // runs on everything that was read.
    int status = 0;
    for (const GameProblem& problem : game.problems) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, problem.path.c_str(), problem.message.c_str());
        status = 1;
    }
    const int result = options.command == "export"   ? runExport(options, game)
                       : options.command == "import" ? runImport(options, game)
                                                     : runStatus(options, game);
    // The worse status wins: an unreadable member (1) with a clean export (0) gives 1.
    return std::max(status, result);
}
