// vnlint: the command line, the inputs (the archives of a data folder, a folder of scripts, or the
// edited text files of a round trip with their scripts), the fonts, and the reports.
#include "tools/vnlint/vnlint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "gfx/text.h"
#include "platform/backend.h"
#include "platform/font.h"
#include "res/fatal.h"
#include "res/replace_file.h"
#include "text/codepage.h"
#include "text/story_text.h"
#include "tools/gametext/sources.h"
#include "tools/gametext/translations.h"
#include "tools/vnlint/lint.h"
#include "tools/vnlint/lint_po.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFontFace = "\xba\xda\xcc\xe5";  // 黑体

// Printed to stdout for --help, which then exits 0. The three usage lines match gatherInputs'
// branches: --text, more than one path (catalogues), and a single path.
constexpr const char* kHelp =
    "usage: vnlint [OPTIONS] DATA_DIR | SCRIPT_DIR | SCRIPT.scb | WORK_DIR\n"
    "       vnlint [OPTIONS] --text TEXT_DIR SCRIPT_DIR\n"
    "       vnlint [OPTIONS] INPUT PO...\n"
    "\n"
    "Lays every TEXT statement out as the message window does, with the game's font, and reports\n"
    "statements that need more than one page, rubies that do not fit their line, characters GBK\n"
    "cannot hold or the font has no glyph for, escapes the window does not know, lines wider than\n"
    "the window and choices wider than their box, by script and string index. It also reports\n"
    "what a translation changes beyond the lines: a name before 「 that the story data's speaker\n"
    "table does not hold (no name plate appears), a speaker name wider than its plate, and\n"
    "bracketed text with a comma that the window takes for a ruby, like (\"autumn\", she'd say).\n"
    "\n"
    "Inputs:\n"
    "  DATA_DIR     a folder with system.bin, sound2.bin, data.bin: every script of the archives\n"
    "  SCRIPT_DIR   a folder of .scb scripts (or one SCRIPT.scb)\n"
    "  WORK_DIR     a folder with TEXT_dir and SCB_dir, as scbinsert reads them\n"
    "  --text TEXT_DIR SCRIPT_DIR\n"
    "               the edited text files (unpacker -t) with their scripts, before scbinsert\n"
    "  INPUT PO...  the translated catalogues (scbpo) with the game they translate (INPUT: a\n"
    "               DATA_DIR, SCRIPT_DIR or WORK_DIR); PO is a .po file or a folder of them.\n"
    "               Each script is checked with its translations in place, untranslated and\n"
    "               fuzzy entries keeping the original as scbpo import does; findings are\n"
    "               given by .po file and the line (and column) of the msgstr\n"
    "\n"
    "Options:\n"
    "  -u, --utf8   the text files are UTF-8 (unpacker -t -u, scbinsert -u), else GBK\n"
    "  --story FILE the story data (story.txt): speaker names, word wrap; default: the data's own,\n"
    "               or story.txt in the folder\n"
    "  --plate PX   the width of the speaker's name plate (default 180)\n"
    "  --layout     print every statement's pages and lines as the window shows them\n"
    "  --json       print the report as JSON (with --layout, the layouts too)\n"
    "  --help       print this help\n"
    "  --version    print the version\n"
    "\n"
    "Exit status: 0 nothing found, 1 findings, 2 a usage or input error.\n";

// Filled by parseArguments. paths keeps every non-option argument in order: the first is the
// input, any others are catalogues.
struct Options {
    std::vector<std::string> paths;
    std::string textDir;
    std::string storyFile;
    bool utf8 = false;
    bool layout = false;
    bool json = false;
    bool help = false;
    int32_t plateWidth = 0;  // 0: the default
};

// Scans argv once, left to right, so a repeated option keeps its last value. It stops with an
// error at the first bad argument, even when --help appears. The checks after the loop are skipped
// once --help was seen, so "vnlint --help" needs no input.
bool parseArguments(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "-u" || arg == "--utf8") {
            options.utf8 = true;
        } else if (arg == "--layout") {
            options.layout = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--story" || arg == "--text") {
            // --story and --text take the next argument whatever it looks like, so "--text -u"
            // makes "-u" the text folder.
            if (i + 1 >= argc) {
                error = arg + " needs a path";
                return false;
            }
            (arg == "--story" ? options.storyFile : options.textDir) = argv[++i];
        } else if (arg == "--plate") {
            // atoi gives 0 for text that is not a number, so a missing value and "--plate wide"
            // both fail the 1..800 check. "--plate 150px" reads as 150.
            const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
            if (value <= 0 || value > 800) {
                error = "--plate needs a width in pixels (1 to 800)";
                return false;
            }
            options.plateWidth = value;
            ++i;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.help) return true;
    if (options.paths.empty()) {
        error = "no input given";
        return false;
    }
    // With --text, paths[0] is the SCRIPT_DIR. gatherInputs' --text branch never looks at further
    // paths, so catalogues cannot be combined with it.
    if (options.paths.size() > 1 && !options.textDir.empty()) {
        error = "--text takes one SCRIPT_DIR and no catalogues";
        return false;
    }
    return true;
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Everything to check, and what the data says about the window.
struct Inputs {
    // Its problems gather every input error. runVnlint prints them and exits 2 on them, even when
    // scripts were linted.
    GameInput game;                  // the scripts, story data, choice box and unreadable parts
    std::vector<LintInput> scripts;  // what is linted
    // Empty unless catalogues were given. runVnlint uses that to decide whether to lint
    // game.scripts with translations.
    std::vector<LoadedCatalogue> catalogues;
    TranslationTable translations;   // by script of game, with catalogue input
};

// Pairs each text file found in textDir with the script of the same name in scriptDir. A file that
// fails is recorded in game.problems and skipped, so the other pairs are still linted.
void gatherTexts(const fs::path& textDir, const fs::path& scriptDir, bool utf8, Inputs& inputs) {
    const std::vector<std::string> names = scriptNamesIn(textDir);
    std::vector<GameProblem>& errors = inputs.game.problems;
    if (names.empty()) errors.push_back({textDir.string(), "holds no text file (NAME.scb)"});
    for (const std::string& name : names) {
        std::string text, script;
        if (!readWholeFile(textDir / name, text)) {
            errors.push_back({(textDir / name).string(), "cannot be read"});
            continue;
        }
        if (!readWholeFile(scriptDir / name, script)) {
            errors.push_back({(scriptDir / name).string(), "cannot be read (the script of " + (textDir / name).string() + ")"});
            continue;
        }
        LintInput input;
        std::string error;
        // Problems with single lines stay inside input as findings. Only a damaged script makes
        // this false, and that is then reported against the script's path.
        if (!lintInputFromText(name, (textDir / name).string(), text, bytesOf(script), utf8, input, error)) {
            errors.push_back({(scriptDir / name).string(), error});
            continue;
        }
        inputs.scripts.push_back(std::move(input));
    }
}

// The scripts of a data folder, a folder of scripts or one script file, as they are.
void lintGameScripts(Inputs& inputs) {
    // Requires game.scripts to be read first. Each script is linted as it is: fromText stays false
    // and no originals are set.
    for (const GameScript& script : inputs.game.scripts) {
        LintInput input;
        input.name = script.name;
        input.path = script.path;
        input.script = script.bytes;
        inputs.scripts.push_back(std::move(input));
    }
}

// Decides what the input is; false with a message when it is none of them.
bool gatherInputs(const Options& options, Inputs& inputs, std::string& error) {
    // The order of tests decides which form wins. A folder holding both the archives and
    // TEXT_dir/SCB_dir is treated as a data folder, and a folder with TEXT_dir/SCB_dir is never
    // scanned for loose scripts.
    const fs::path path = options.paths[0];
    GameInput& game = inputs.game;
    // The error_code overloads keep the checks from throwing. A path that cannot be inspected
    // simply counts as not a folder or file.
    std::error_code ignored;
    if (!options.textDir.empty()) {
        if (!fs::is_directory(options.textDir, ignored) || !fs::is_directory(path, ignored)) {
            error = "--text needs two folders: the text files and their scripts";
            return false;
        }
        // The extras come from the scripts' folder, not the text folder.
        readFolderExtras(path, game);
        gatherTexts(options.textDir, path, options.utf8, inputs);
        return true;
    }
    // In catalogue mode the scripts stay in game.scripts only: inputs.scripts is left empty, and
    // runVnlint lints each script later with its translations.
    if (options.paths.size() > 1) {
        // The game's scripts, then the catalogues that translate them.
        if (!gatherGame(path, "", game, error)) return false;
        ImportProblem problem;
        const std::vector<std::string> catalogues(options.paths.begin() + 1, options.paths.end());
        if (!readCatalogues(catalogues, inputs.catalogues, problem)) {
            // Gives "FILE.po:LINE:COLUMN: message", leaving out the position when the problem has
            // no line.
            error = problem.poPath + (problem.line > 0 ? ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) : "") +
                    ": " + problem.message;
            return false;
        }
        std::vector<ImportProblem> warnings;
        inputs.translations = translationsByScript(game, inputs.catalogues, warnings);
        // These warnings go straight to stderr, even with --json, and do not change the exit
        // status.
        for (const ImportProblem& warning : warnings)
            std::fprintf(stderr, "%s:%d:%d: warning: %s\n", warning.poPath.c_str(), warning.line, warning.column,
                         warning.message.c_str());
        return true;
    }
    if (fs::is_regular_file(path, ignored)) {
        if (!isScriptName(path.filename().string())) {
            // A lone .po gets its own message, because a catalogue can only be checked against a
            // game.
            error = path.string() + (path.extension() == ".po" ? ": a catalogue needs the game it translates first (vnlint INPUT PO...)"
                                                               : ": not a .scb script");
            return false;
        }
        // A bare file name has an empty parent_path; "." makes the extras come from the current
        // folder.
        readFolderExtras(path.parent_path().empty() ? fs::path(".") : path.parent_path(), game);
        readScriptFile(path, game);
        lintGameScripts(inputs);
        return true;
    }
    if (!fs::is_directory(path, ignored)) {
        error = path.string() + ": no such file or folder";
        return false;
    }
    if (hasGameArchives(path)) {
        readGameArchives(path, game);
        finishGame(game);
        lintGameScripts(inputs);
        return true;
    }
    if (fs::is_directory(path / "TEXT_dir", ignored) && fs::is_directory(path / "SCB_dir", ignored)) {
        readFolderExtras(path, game);
        gatherTexts(path / "TEXT_dir", path / "SCB_dir", options.utf8, inputs);
        return true;
    }
    const std::vector<std::string> names = scriptNamesIn(path);
    if (names.empty()) {
        error = path.string() + ": holds no archives, no scripts and no TEXT_dir with SCB_dir";
        return false;
    }
    readFolderExtras(path, game);
    for (const std::string& name : names) readScriptFile(path / name, game);
    lintGameScripts(inputs);
    return true;
}

// The game's fonts through the platform's text rasteriser.
class FontMetrics : public LintMetrics {
public:
    // Makes all three fonts from the one face: 20 px upright and italic for text, 10 px for
    // rubies. Any of them may come back null. runVnlint constructs this only after platformStart.
    FontMetrics() {
        text_ = createGameFont(kFontFace, 20, false);
        italic_ = createGameFont(kFontFace, 20, true);
        ruby_ = createGameFont(kFontFace, 10, false);
    }
    ~FontMetrics() override {
        deleteGameFont(text_);
        deleteGameFont(italic_);
        deleteGameFont(ruby_);
    }
    // False when any of the three is missing; runVnlint then warns but still lints.
    bool available() const { return text_ && italic_ && ruby_; }
    int32_t width(Font font, std::string_view gbk) override {
        GameFont* chosen = font == Font::Ruby ? ruby_ : font == Font::Italic ? italic_ : text_;
        // The fallback matches FixedMetrics' defaults: 4 GBK bytes measure 40 px as text, or 20 px
        // as ruby. Only the missing font falls back, so widths can mix real and estimated
        // measures.
        if (!chosen) return static_cast<int32_t>(gbk.size()) * (font == Font::Ruby ? 5 : 10);
        return textImageWidth(chosen, gbk);
    }
    // Without a text font every character counts as drawable, so no no-glyph finding can arise.
    // The warning at startup says so.
    bool hasGlyph(char32_t character) override { return !text_ || gameFontHasGlyph(text_, character); }
    std::string faceName() override { return text_ ? "the font \"" + fontFamily(text_) + "\"" : "the font"; }

private:
    GameFont* text_ = nullptr;
    GameFont* italic_ = nullptr;
    GameFont* ruby_ = nullptr;
};

// ---- reports ------------------------------------------------------------------------------------

std::string utf8Layout(std::string_view gbk) { return gbkAsUtf8(gbk, BadByteStyle::Replacement); }

std::string where(const LintReport& report, const LintFinding& finding) {
    std::string text = finding.file.empty() ? report.path : finding.file;
    if (finding.textLine > 0) {
        text += ":" + std::to_string(finding.textLine);
        if (finding.column > 0) text += ":" + std::to_string(finding.column);
    }
    if (finding.stringIndex >= 0) {
        text += ": string " + std::to_string(finding.stringIndex);
        if (finding.byte >= 0 && finding.textLine == 0) text += " (byte " + std::to_string(finding.byte) + ")";
    }
    return text;
}

void printLayout(const LintReport& report) {
    for (const LintStatement& statement : report.statements) {
        // Text files: the line the string is on, as findings give it.
        std::string head = report.path + (report.fromText ? ":" + std::to_string(statement.stringIndex + 1) : "") +
                           ": string " + std::to_string(statement.stringIndex) + ": ";
        if (statement.choice) {
            head += "choice";
        } else {
            head += std::to_string(statement.pages) + (statement.pages == 1 ? " page" : " pages");
            if (!statement.speaker.empty()) head += ", speaker " + utf8Layout(statement.speaker);
            if (statement.keepsPage) head += ", keeps the page";
        }
        std::printf("%s\n", head.c_str());
        for (const LintLine& line : statement.lines) {
            // The "columns" printed are GBK bytes of the drawn line, not characters: two-byte
            // characters count twice.
            std::printf("  %d.%d bytes %d-%d (%d columns, %d px)%s |%s|\n", line.page, line.line, line.start, line.end,
                        static_cast<int>(line.text.size()), line.width, line.continues ? " continued" : "",
                        utf8Layout(line.text).c_str());
            for (const Ruby& ruby : line.rubies)
                std::printf("      ruby at column %d over %d bytes: %s\n", ruby.position, ruby.baseLength,
                            utf8Layout(ruby.text).c_str());
        }
    }
}

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Builds the whole document in one string and writes it once. findings flattens every report's
// findings in report order. errors lists the input problems first, then each report that could not
// be read. scripts, with the layouts, appears only with --layout.
void printJson(const std::vector<LintReport>& reports, const Inputs& inputs, bool layout) {
    std::string out = "{\"findings\":[";
    bool first = true;
    for (const LintReport& report : reports) {
        for (const LintFinding& f : report.findings) {
            out += first ? "" : ",";
            first = false;
            out += "\n {\"path\":" + jsonString(f.file.empty() ? report.path : f.file) + ",\"script\":" + jsonString(report.name) +
                   ",\"string\":" + std::to_string(f.stringIndex) + ",\"line\":" + std::to_string(f.textLine) +
                   ",\"column\":" + std::to_string(f.column) + ",\"byte\":" + std::to_string(f.byte) +
                   ",\"kind\":" + jsonString(f.kind) + ",\"message\":" + jsonString(f.message) + "}";
        }
    }
    out += "],\n\"errors\":[";
    // The same flag is reset so that the errors array gets no leading comma.
    first = true;
    // Captures out and first by reference, so every call appends to the same array.
    const auto error = [&](const std::string& path, const std::string& message) {
        out += first ? "" : ",";
        first = false;
        out += "\n {\"path\":" + jsonString(path) + ",\"message\":" + jsonString(message) + "}";
    };
    for (const GameProblem& problem : inputs.game.problems) error(problem.path, problem.message);
    for (const LintReport& report : reports)
        if (!report.error.empty()) error(report.path, report.error);
    out += "]";
    if (layout) {
        out += ",\n\"scripts\":[";
        for (size_t r = 0; r < reports.size(); ++r) {
            const LintReport& report = reports[r];
            out += r ? "," : "";
            out += "\n {\"path\":" + jsonString(report.path) + ",\"script\":" + jsonString(report.name) + ",\"statements\":[";
            for (size_t s = 0; s < report.statements.size(); ++s) {
                const LintStatement& st = report.statements[s];
                out += s ? "," : "";
                out += "\n  {\"string\":" + std::to_string(st.stringIndex) + ",\"choice\":" + (st.choice ? "true" : "false") +
                       ",\"speaker\":" + jsonString(utf8Layout(st.speaker)) + ",\"pages\":" + std::to_string(st.pages) +
                       ",\"keepsPage\":" + (st.keepsPage ? "true" : "false") + ",\"lines\":[";
                for (size_t l = 0; l < st.lines.size(); ++l) {
                    const LintLine& line = st.lines[l];
                    out += l ? "," : "";
                    out += "{\"page\":" + std::to_string(line.page) + ",\"line\":" + std::to_string(line.line) +
                           ",\"start\":" + std::to_string(line.start) + ",\"end\":" + std::to_string(line.end) +
                           ",\"columns\":" + std::to_string(line.text.size()) + ",\"width\":" + std::to_string(line.width) +
                           ",\"continues\":" + (line.continues ? "true" : "false") + ",\"text\":" + jsonString(utf8Layout(line.text)) +
                           ",\"rubies\":[";
                    for (size_t k = 0; k < line.rubies.size(); ++k) {
                        const Ruby& ruby = line.rubies[k];
                        out += k ? "," : "";
                        out += "{\"column\":" + std::to_string(ruby.position) + ",\"bytes\":" + std::to_string(ruby.baseLength) +
                               ",\"base\":" + jsonString(utf8Layout(ruby.base)) + ",\"ruby\":" + jsonString(utf8Layout(ruby.text)) + "}";
                    }
                    out += "]}";
                }
                out += "]}";
            }
            out += "]}";
        }
        out += "]";
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

// The steps run in a fixed order: arguments, inputs, story data, platform and fonts, linting,
// catalogues, then output. Exit codes: 2 for a usage or input error (this wins over findings), 1
// for findings, 0 for none.
int runVnlint(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "vnlint: %s (vnlint --help says more)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    Inputs inputs;
    if (!gatherInputs(options, inputs, error)) {
        std::fprintf(stderr, "vnlint: %s\n", error.c_str());
        return 2;
    }
    // Damaged data is reported, never the end of the run.
    setFatalErrorContinue(true);
    LintSettings settings;
    // Comes after gatherInputs, so that a given story file replaces the story text the inputs
    // brought.
    if (!options.storyFile.empty() && !readWholeFile(options.storyFile, inputs.game.storyText)) {
        std::fprintf(stderr, "vnlint: %s: cannot be read\n", options.storyFile.c_str());
        return 2;
    }
    const StoryData story = parseStoryData(inputs.game.storyText);
    settings.speakers = story.speakers;
    settings.latinWordWrap = story.latinWordWrap;
    // The data's choice-box width is used only when it is positive; otherwise the 558 px constant
    // stays.
    if (inputs.game.choiceBoxWidth > 0) settings.choiceBoxWidth = inputs.game.choiceBoxWidth;
    if (options.plateWidth > 0) settings.plateWidth = options.plateWidth;

    // The platform must be started before FontMetrics asks it for fonts.
    platformStart("headless");
    FontMetrics metrics;
    if (!metrics.available())
        std::fprintf(stderr, "vnlint: no font found for the game's face; glyphs are not checked and widths are 10 px a byte\n");

    std::vector<LintReport> reports;
    size_t findings = 0;
    // In catalogue mode inputs.scripts is empty, so a script is never reported both as it is and
    // with its translations.
    for (const LintInput& input : inputs.scripts) {
        reports.push_back(lintScript(input, settings, metrics));
        findings += reports.back().findings.size();
    }
    // Catalogues: every script of the game with its translations in place, the findings on the
    // lines of the entries.
    for (const GameScript& script : inputs.game.scripts) {
        // Without catalogues, game.scripts were already linted through inputs.scripts; leaving
        // here keeps them from being reported twice.
        if (inputs.catalogues.empty()) break;
        const auto found = inputs.translations.find(&script);
        // A script that no catalogue translates goes through import with no translations, so it is
        // still linted, with its original text.
        const std::map<uint32_t, Translation> none;
        const std::map<uint32_t, Translation>& translations = found == inputs.translations.end() ? none : found->second;
        std::set<uint32_t> inUse;
        // lintInputFromCatalogues fills inUse, and placeFindingsOnCatalogues needs it to tell
        // translated strings from those that kept the original.
        reports.push_back(lintScript(lintInputFromCatalogues(script, translations, inUse), settings, metrics));
        placeFindingsOnCatalogues(reports.back(), translations, inUse);
        findings += reports.back().findings.size();
    }
    // Input errors are collected before printing so that they decide the exit status. The reports
    // are still printed in full.
    bool inputErrors = !inputs.game.problems.empty();
    for (const LintReport& report : reports) inputErrors |= !report.error.empty();

    if (options.json) {
        printJson(reports, inputs, options.layout);
    } else {
        for (const GameProblem& problem : inputs.game.problems)
            std::fprintf(stderr, "vnlint: %s: %s\n", problem.path.c_str(), problem.message.c_str());
        // A report that could not be read has only its error set, so it is sent to stderr and its
        // empty layout and findings are skipped.
        for (const LintReport& report : reports) {
            if (!report.error.empty()) {
                std::fprintf(stderr, "vnlint: %s: %s\n", report.path.c_str(), report.error.c_str());
                continue;
            }
            if (options.layout) printLayout(report);
            for (const LintFinding& f : report.findings)
                std::printf("%s: %s: %s\n", where(report, f).c_str(), f.kind.c_str(), f.message.c_str());
        }
        // The summary counts every report, including those that failed to read, in the total of
        // scripts.
        if (findings > 0) {
            size_t scripts = 0;
            for (const LintReport& report : reports) scripts += !report.findings.empty();
            std::fprintf(stderr, "vnlint: %zu finding%s in %zu of %zu scripts\n", findings, findings == 1 ? "" : "s",
                         scripts, reports.size());
        }
    }
    std::fflush(stdout);
    // Input errors take precedence: a run with both input errors and findings exits 2.
    if (inputErrors) return 2;
    return findings > 0 ? 1 : 0;
}
