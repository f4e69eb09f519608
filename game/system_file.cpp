// Reading and writing system.sav.
#include "game/system_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/engine.h"
#include "game/game_state.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "res/endian.h"
#include "res/lze.h"
#include "res/replace_file.h"
#include "res/stream.h"

namespace {

SaveFolder& saveFolder() { return engine().saveFolder(); }
std::string& directoryField() { return saveFolder().directory; }

// The trailer's 11 characters are written and compared without kReadTextTrailer's terminating
// zero.
constexpr size_t kTrailerLength = 11;
// name, bit count, stamp and at least one byte of bits
constexpr size_t kSmallestEntry = kNameCapacity + 4 + kScbBuildStampSize + 1;

// Reads the decoded fields as the data arrives; every count is checked against what is left.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    // at_ never passes data_.size(), so this subtraction cannot wrap.
    bool has(size_t count) const { return data_.size() - at_ >= count; }
    // A short read moves at_ to the end and yields 0, so every later read fails as well. A short
    // bytes() call leaves its destination untouched.
    int32_t i32() {
        if (!has(4)) {
            at_ = data_.size();
            return 0;
        }
        const int32_t value = static_cast<int32_t>(readLE32(data_.data() + at_));
        at_ += 4;
        return value;
    }
    bool bytes(void* destination, size_t count) {
        if (!has(count)) return false;
        std::memcpy(destination, data_.data() + at_, count);
        at_ += count;
        return true;
    }
    size_t left() const { return data_.size() - at_; }

private:
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

}  // namespace

// An empty name is stored as ".", so saveDirectory never returns an empty path to
// create_directories or savePath.
void setSaveDirectory(const std::string& directory) { directoryField() = directory.empty() ? "." : directory; }
const std::string& saveDirectory() { return directoryField(); }
std::string savePath(const char* fileName) { return (std::filesystem::path(directoryField()) / fileName).string(); }

bool checkSaveDirectory(std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(saveDirectory(), error);
    if (error) {
        problem = "the save folder " + saveDirectory() + " cannot be created: " + error.message();
        return false;
    }
    ReplacementFile trial;  // removed again when it goes out of scope
    std::string reason;
    // The folder may exist yet refuse writes, so a real file is opened in it. The message is built
    // from the file's errno.
    if (!trial.open(savePath("write-check"), reason)) {
        problem = "the save folder " + saveDirectory() + " cannot be written: " + std::strerror(trial.errorNumber());
        return false;
    }
    return true;
}

namespace {
SaveWriteObserver saveWriteObserver = nullptr;
}  // namespace

void setSaveWriteObserver(SaveWriteObserver observer) { saveWriteObserver = observer; }

bool writeSaveFile(const std::string& path, std::span<const uint8_t> decoded, std::string& error, int* errorNumber) {
    std::vector<uint8_t> file;
    {
        // The LZE stream is released at the end of its inner scope, before the memory writer's
        // bytes are copied out.
        StreamRef memory(lmfStreamCreateMemoryWriter());
        {
            StreamRef lze(lmfStreamCreateLze(memory.get()));
            lmfStreamWrite(lze.get(), decoded.data(), static_cast<int32_t>(decoded.size()));
        }
        const uint8_t* bytes = lmfMemoryWriterData(memory.get());
        file.assign(bytes, bytes + lmfMemoryWriterSize(memory.get()));
    }
    std::error_code ignored;
    // Errors from creating the folder are ignored. Only replaceFileContent's result decides the
    // return value.
    std::filesystem::create_directories(saveDirectory(), ignored);
    if (!replaceFileContent(path, file, error, errorNumber)) return false;
    // The observer runs only after a successful replacement, and it receives the uncompressed
    // bytes.
    if (saveWriteObserver) saveWriteObserver(path, decoded);
    return true;
}

void setSavingEnabled(bool enabled) { saveFolder().savingOn = enabled; }
bool savingEnabled() { return saveFolder().savingOn; }

void reportSaveProblem(const std::string& text) {
    std::fprintf(stderr, "vnplayer: %s\n", text.c_str());
    std::fflush(stderr);
    // Standard error always gets the line. The message box appears only when the backend reports
    // that a person is watching.
    if (platformBackend().reachesPerson) messageBox(nullptr, text.c_str(), "vnplayer", win::MB_OK);
}

// Layout: version, config words, flags, gallery rows, entry count, the entries, then the trailer.
// decodeSystemData reads these in the same order.
std::vector<uint8_t> encodeSystemData() {
    std::vector<uint8_t> out;
    const PersistentData& data = persistentData();
    appendLE32(out, kSystemFileVersion);
    for (int32_t word : data.config) appendLE32(out, word);
    for (int32_t flag : data.flags) appendLE32(out, flag);
    for (const auto& row : data.gallerySeen) out.insert(out.end(), row.begin(), row.end());
    const auto& entries = readTextRecord().entries();
    appendLE32(out, static_cast<int32_t>(entries.size()));
    for (const ReadTextEntry& entry : entries) {
        out.insert(out.end(), entry.name, entry.name + kNameCapacity);
        appendLE32(out, entry.bitCount);
        out.insert(out.end(), entry.buildStamp.begin(), entry.buildStamp.end());
        // The file holds bit count / 8 + 1 bytes; a record grown in memory keeps only those.
        const size_t count = static_cast<size_t>(entry.bitCount) / 8 + 1;
        // Example: a bitCount of 20 gives 20 / 8 + 1 = 3 bytes. Bytes that bits lacks are written
        // as 0.
        for (size_t i = 0; i < count; ++i) out.push_back(i < entry.bits.size() ? entry.bits[i] : 0);
    }
    // With no entries there is no trailer. This matches decodeSystemData, which returns before the
    // trailer check when the count is not positive.
    if (!entries.empty()) out.insert(out.end(), kReadTextTrailer, kReadTextTrailer + kTrailerLength);
    return out;
}

void decodeSystemData(std::span<const uint8_t> bytes) {
    PersistentData& data = persistentData();
    // Both stores are reset first, so an early return keeps the defaults for everything not yet
    // read. A wrong version leaves all defaults. A truncated file keeps the words read so far and
    // 0 for the rest.
    data = PersistentData{};
    ReadTextRecord& record = readTextRecord();
    record.clear();
    Reader in(bytes);
    if (in.i32() != kSystemFileVersion) return;
    for (int32_t& word : data.config) word = in.i32();
    for (int32_t& flag : data.flags) flag = in.i32();
    for (auto& row : data.gallerySeen)
        if (!in.bytes(row.data(), row.size())) row.fill(0);
    const int32_t count = in.i32();
    if (count <= 0) return;
    // The count is a claim: no more entries than the bytes left can hold.
    if (static_cast<size_t>(count) > in.left() / kSmallestEntry) return;
    auto& entries = record.entries();
    for (int32_t i = 0; i < count; ++i) {
        ReadTextEntry entry;
        // The count check assumes the smallest entries, so larger bit arrays can still run the
        // data out. Then i32 returns 0 and moves to the end, and the check below finds no byte
        // left.
        in.bytes(entry.name, kNameCapacity);
        // Terminates the fixed-size name, whatever the file held.
        entry.name[kNameCapacity - 1] = 0;
        entry.bitCount = in.i32();
        in.bytes(entry.buildStamp.data(), entry.buildStamp.size());
        // One entry whose bits do not fit drops all entries read so far, not just this one.
        if (entry.bitCount < 0 || static_cast<size_t>(entry.bitCount) / 8 + 1 > in.left()) {
            entries.clear();
            return;
        }
        entry.bits.resize(static_cast<size_t>(entry.bitCount) / 8 + 1);
        in.bytes(entry.bits.data(), entry.bits.size());
        entries.push_back(std::move(entry));
    }
    char trailer[kTrailerLength];
    // A missing or different trailer discards every entry. The persistent data decoded before it
    // stays.
    if (!in.bytes(trailer, kTrailerLength) || std::memcmp(trailer, kReadTextTrailer, kTrailerLength) != 0) entries.clear();
}

void readSystemFile() {
    persistentData() = PersistentData{};
    readTextRecord().clear();
    const std::string path = savePath(kSystemFileName);
    std::vector<uint8_t> raw;
    std::string problem;
    const FileRead read = readFileContent(path, raw, problem);
    if (read == FileRead::Missing) return;
    std::vector<uint8_t> decoded;
    // Decoding must consume a whole LZE stream. A partial one is handled like an unreadable file.
    if (read == FileRead::Read && !lzeDecodeStrict(raw, decoded).ok()) problem = "not a whole LZE stream";
    if (!problem.empty()) {
        // One damaged file must not lock the player out: keep it aside and start afresh.
        const std::string aside = savePath(kDamagedSystemFileName);
        std::error_code error;
        std::filesystem::remove(aside, error);  // an older copy (a file or an empty folder)
        // The same error_code is reused, and rename clears it on success. So only the rename's
        // outcome chooses which line is printed.
        std::filesystem::rename(path, aside, error);
        if (error)
            std::fprintf(stderr, "vnplayer: %s is damaged (%s) and cannot be moved aside (%s); starting with the defaults\n",
                         path.c_str(), problem.c_str(), error.message().c_str());
        else
            std::fprintf(stderr, "vnplayer: %s is damaged (%s); moved to %s, starting with the defaults\n", path.c_str(),
                         problem.c_str(), aside.c_str());
        return;
    }
    decodeSystemData(decoded);
}

bool writeSystemFile() {
    // With saving off this returns false without touching the failure flag.
    if (!saveFolder().savingOn) return false;
    const std::vector<uint8_t> data = encodeSystemData();
    const std::string path = savePath(kSystemFileName);
    std::string error;
    if (writeSaveFile(path, data, error)) {
        // Clearing the flag lets a later failure be reported again.
        saveFolder().systemFileFailureReported = false;
        return true;
    }
    // The game goes on; settings and read marks stay in memory for the next write.
    if (!saveFolder().systemFileFailureReported)
        reportSaveProblem("settings and progress (" + path + ") could not be saved: " + error +
                          "; the game goes on and tries again at the next save");
    saveFolder().systemFileFailureReported = true;
    return false;
}
