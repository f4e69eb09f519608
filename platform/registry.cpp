// The registry file: parsing, lookup and atomic rewriting.
#include "platform/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "res/replace_file.h"

namespace {

// Only A-Z are folded; every other byte, including the bytes of UTF-8 text such as 版, must match
// exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Also strips a trailing '\r', so files with CRLF line ends parse like LF ones.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A linear scan, because the map orders by exact spelling and cannot be searched with case folded;
// the pointer stays valid while other keys are inserted.
std::map<std::string, std::string>* findKey(RegistryValues& values, std::string_view key) {
    for (auto& [name, entries] : values.keys) {
        if (sameName(name, key)) return &entries;
    }
    return nullptr;
}

bool writeFileAtomically(const std::string& file, const std::string& text) {
    std::error_code error;
    const std::filesystem::path path(file);
    // A failure here is not reported itself; it shows up when the temporary file cannot be opened.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // The temporary sits beside the target, so the rename stays in one directory; the pid keeps
    // two processes' temporaries apart.
    const std::string temporary = file + ".tmp" + std::to_string(getpid());
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        if (!output) return false;
        output << text;
        output.flush();
        if (!output) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // rename replaces the target in one step, so readers see the old file or the new one, never a
    // partial one.
    std::filesystem::rename(temporary, file, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace

RegistryValues parseRegistry(std::string_view text) {
    RegistryValues values;
    std::map<std::string, std::string>* current = nullptr;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmed(text.substr(position, end - position));
        position = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // "[", "[]" and "[abc" are malformed: the values after them are dropped until the next
            // valid header.
            if (line.back() != ']' || line.size() < 3) {
                current = nullptr;
                continue;
            }
            const std::string_view key = line.substr(1, line.size() - 2);
            current = findKey(values, key);
            // A key seen again in another case merges into the first spelling, so "[A]" then "[a]"
            // give one key named "A".
            if (!current) current = &values.keys[std::string(key)];
            continue;
        }
        const size_t equals = line.find('=');
        // Values before any key, lines without '=' and lines starting with '=' are skipped.
        if (!current || equals == std::string_view::npos || equals == 0) continue;
        const std::string_view name = trimmed(line.substr(0, equals));
        // Data is not trimmed at its start: "Name = x" gives name "Name" and data " x".
        const std::string_view data = line.substr(equals + 1);
        bool replaced = false;
        // A later line with the same name in any case overwrites the data but keeps the first
        // spelling.
        for (auto& [existing, value] : *current) {
            if (sameName(existing, name)) {
                value = std::string(data);
                replaced = true;
            }
        }
        if (!replaced) (*current)[std::string(name)] = std::string(data);
    }
    return values;
}

// Keys and names come out in the maps' byte order, and comments and ignored lines are not kept.
std::string formatRegistry(const RegistryValues& values) {
    std::string text;
    for (const auto& [key, entries] : values.keys) {
        text += "[" + key + "]\n";
        for (const auto& [name, data] : entries) text += name + "=" + data + "\n";
    }
    return text;
}

const std::string* registryLookup(const RegistryValues& values, std::string_view key, std::string_view name) {
    for (const auto& [keyName, entries] : values.keys) {
        if (!sameName(keyName, key)) continue;
        for (const auto& [valueName, data] : entries) {
            if (sameName(valueName, name)) return &data;
        }
    }
    return nullptr;
}

std::string registryFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty variable counts as unset; with neither set, the path is relative:
    // "./.config/vnplayer/registry".
    if (config && *config) return (std::filesystem::path(config) / "vnplayer" / "registry").string();
    const char* home = std::getenv("HOME");
    return (std::filesystem::path(home && *home ? home : ".") / ".config" / "vnplayer" / "registry").string();
}

bool registryReadString(const std::string& file, std::string_view key, std::string_view name, std::string& value) {
    std::string text;
    if (!readWholeFile(file, text)) return false;
    // The file is read and parsed on every call; nothing is cached.
    const RegistryValues values = parseRegistry(text);
    const std::string* found = registryLookup(values, key, name);
    if (!found) return false;
    value = *found;
    return true;
}

bool registryCreateKey(const std::string& file, std::string_view key) {
    std::string text;
    // The header is appended to the text as read, so comments and order survive, unlike in
    // registryWriteString.
    const bool existed = readWholeFile(file, text);
    RegistryValues values = parseRegistry(text);
    // A key present in any case is left alone and counts as success without a write.
    if (findKey(values, key)) return true;
    if (existed && !text.empty() && text.back() != '\n') text += '\n';
    text += "[" + std::string(key) + "]\n";
    return writeFileAtomically(file, text);
}

bool registryWriteString(const std::string& file, std::string_view key, std::string_view name, std::string_view value) {
    // Names and data are single lines; a name cannot hold the separator.
    if (key.empty() || name.empty() || name.find_first_of("=\n[") != std::string_view::npos ||
        key.find_first_of("]\n") != std::string_view::npos || value.find('\n') != std::string_view::npos)
        return false;
    std::string text;
    readWholeFile(file, text);
    RegistryValues values = parseRegistry(text);
    std::map<std::string, std::string>* entries = findKey(values, key);
    if (!entries) entries = &values.keys[std::string(key)];
    // Every case variant of the name is erased, so writing "cdrom" replaces "CDROM" and the new
    // spelling is kept.
    for (auto it = entries->begin(); it != entries->end();) {
        it = sameName(it->first, name) ? entries->erase(it) : std::next(it);
    }
    (*entries)[std::string(name)] = std::string(value);
    // The whole file is rewritten from the parsed values.
    return writeFileAtomically(file, formatRegistry(values));
}
