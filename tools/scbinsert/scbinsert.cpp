// scbinsert: the banner, the folder walk and the rebuilding of one script.
#include "tools/scbinsert/scbinsert.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "res/replace_file.h"

namespace {

constexpr const char* kTextFolder = "TEXT_dir";
constexpr const char* kScriptFolder = "SCB_dir";
constexpr const char* kOutputFolder = "OUTPUT_dir";
constexpr size_t kPathLimit = 255;

std::string folderPath(const char* folder, const std::string& name) {
    std::string path = std::string(folder) + "/" + name;
    if (path.size() > kPathLimit) path.resize(kPathLimit);
    return path;
}

void printBanner() {
    std::printf("\n");
    std::printf("Product:\t%s\n", "Noctura");
    std::printf("Packge:\t\t%s\n", "scb");
    std::printf("Program:\t%s\n", "scbinsert");
    std::printf("Author:\t\t%s\n", "vnplayer developers");
    std::printf("Revision:\t%s\n", "1.1");
    std::printf("Date:\t\t%s\n", "2006.10.19");
    std::printf("Usage:\t\t%s\n", "scbinsert.exe");
}

bool endsWithScb(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return suffix == ".scb";
}

// Reads a whole file; reports with the script messages.
bool readScript(const std::string& path, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "%s: Can't open scb file.\n", path.c_str());
        return false;
    }
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        std::fclose(file);
        std::fprintf(stderr, "Can't get file size.\n");
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    const size_t done = size ? std::fread(bytes.data(), 1, bytes.size(), file) : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "Read mes file %s error occured.\n", path.c_str());
        return false;
    }
    if (done != bytes.size()) {
        std::fprintf(stderr, "%s: Short of read mes file.\n", path.c_str());
        return false;
    }
    return true;
}

bool readText(std::FILE* file, std::string& text) {
    char chunk[65536];
    size_t done;
    while ((done = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, done);
    return std::ferror(file) == 0;
}

}  // namespace

bool insertScriptText(const std::string& name, const ScbInsertOptions& options) {
    const std::string scriptPath = folderPath(kScriptFolder, name);
    const std::string textPath = folderPath(kTextFolder, name);
    const std::string outputPath = folderPath(kOutputFolder, name);

    std::vector<uint8_t> script;
    if (!readScript(scriptPath, script)) return false;
    std::FILE* textFile = std::fopen(textPath.c_str(), "rb");
    if (!textFile) {
        std::fprintf(stderr, "%s: open text file error occured.\n", textPath.c_str());
        return false;
    }
    std::vector<TextFormatProblem> formatProblems;
    const auto loadLines = [&](std::vector<std::string>& lines) {
        std::string text;
        if (!readText(textFile, text)) return false;
        formatProblems = textFormatProblems(text, options.utf8Text);
        if (!formatProblems.empty()) return false;
        if (options.utf8Text && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        lines = splitTextLines(text);
        return true;
    };
    const ScriptRebuild rebuilt = rebuildScriptStrings(script, loadLines, options.utf8Text);
    std::fclose(textFile);

    // Changed names first: after a shift they show where it began.
    for (const NameChange& change : rebuilt.nameChanges)
        std::fprintf(stderr, "%s: line %u: string %u is a %s name, \"%s\" in %s but \"%s\" in the text; names stay as they are.\n",
                     textPath.c_str(), change.index + 1, change.index, change.use, visibleText(change.before).c_str(),
                     scriptPath.c_str(), visibleText(change.after).c_str());
    // The output is not touched until the new script is complete.
    switch (rebuilt.failure) {
        case ScriptRebuild::Failure::None: break;
        case ScriptRebuild::Failure::OutOfBounds: return false;  // reported by the cursor
        case ScriptRebuild::Failure::TextUnreadable:
            if (formatProblems.empty()) {
                std::fprintf(stderr, "%s: open text file error occured.\n", textPath.c_str());
            } else {
                for (const TextFormatProblem& problem : formatProblems)
                    std::fprintf(stderr, "%s: %s.\n", textPath.c_str(), problem.message.c_str());
                std::fprintf(stderr, "%s: not written; %s is left as it was.\n", textPath.c_str(), outputPath.c_str());
            }
            return false;
        case ScriptRebuild::Failure::NotGbk:
            std::fprintf(stderr, "%s: line %u, character %zu: \"%s\" cannot be written in GBK\n", textPath.c_str(),
                         rebuilt.line, rebuilt.character, rebuilt.characterText.c_str());
            return false;
        case ScriptRebuild::Failure::FewerLines:
            if (rebuilt.linesRead < rebuilt.strings)
                std::fprintf(stderr, "%s: %zu of %u lines missing (%s has %u strings, the text %zu lines); %s is left as it was.\n",
                             textPath.c_str(), rebuilt.strings - rebuilt.linesRead, rebuilt.strings, scriptPath.c_str(),
                             rebuilt.strings, rebuilt.linesRead, outputPath.c_str());
            std::fprintf(stderr, "%s: write error occured\n", outputPath.c_str());
            return false;
        case ScriptRebuild::Failure::MoreLines:
            std::fprintf(stderr,
                         "%s: %zu lines too many (%s has %u strings, the text %zu lines; a stray line break shifts every "
                         "later string); %s is left as it was.\n",
                         textPath.c_str(), rebuilt.linesRead - rebuilt.strings, scriptPath.c_str(), rebuilt.strings,
                         rebuilt.linesRead, outputPath.c_str());
            std::fprintf(stderr, "%s: write error occured\n", outputPath.c_str());
            return false;
        case ScriptRebuild::Failure::NamesChanged:
            std::fprintf(stderr, "%s: %zu %s changed; %s is left as it was.\n", textPath.c_str(),
                         rebuilt.nameChanges.size(), rebuilt.nameChanges.size() == 1 ? "name" : "names",
                         outputPath.c_str());
            return false;
    }

    const std::vector<uint8_t>& out = rebuilt.output;
    ReplacementFile output;
    std::string error;
    if (!output.open(outputPath, error)) {
        std::fprintf(stderr, "%s: Can't create output file.\n", outputPath.c_str());
        return false;
    }
    if (std::fwrite(out.data(), 1, out.size(), output.file()) != out.size()) {
        std::fprintf(stderr, "%s: Write output file error occured.\n", outputPath.c_str());
        return false;
    }
    if (!output.commit(error)) {
        std::fprintf(stderr, "%s: Can't write output file.\n", outputPath.c_str());
        return false;
    }
    std::printf("%s: Write back file %d lines ...\n", outputPath.c_str(), rebuilt.linesWritten);
    return true;
}

int runScbInsert(const ScbInsertOptions& options) {
    printBanner();
    std::fflush(stdout);
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kTextFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (endsWithScb(name) && it->is_regular_file(error)) names.push_back(name);
    }
    if (names.empty()) {
        std::fprintf(stderr, "find text file error occured.\n");
        return -1;
    }
    // A fixed order makes runs repeatable.
    std::sort(names.begin(), names.end());
    // One failing script does not stop the others.
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        if (!insertScriptText(name, options)) failed.push_back(name);
        std::fflush(stdout);
        std::fflush(stderr);
    }
    if (failed.empty()) {
        std::printf("%zu of %zu scripts written.\n", names.size(), names.size());
        return 0;
    }
    std::string list;
    for (const std::string& name : failed) list += (list.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "%zu of %zu scripts written; %zu failed: %s.\n", names.size() - failed.size(), names.size(),
                 failed.size(), list.c_str());
    return failed.front() == names.front() ? -1 : 1;
}
