// Fuzz target: the unpacker's header check, directory walk and member handling on an archive in
// memory, with the options taken from the first byte; members go nowhere.
#include <cstdio>
#include <cstring>

#include "fuzz_setup.h"
#include "tools/unpacker/unpacker.h"

namespace {

class MemorySource : public ArchiveSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool seek(uint64_t position) override {
        position_ = position;
        return true;
    }
    ReadResult read(void* destination, size_t count) override {
        if (position_ > size_ || count > size_ - position_) return ReadResult::Short;
        if (count) std::memcpy(destination, data_ + position_, count);
        position_ += count;
        return ReadResult::Ok;
    }
    uint64_t size() override { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

class DiscardingSink : public MemberSink {
public:
    bool write(const std::string& fileName, std::span<const uint8_t> data) override {
        // Touch every byte so a bad span shows up under the sanitizers.
        volatile uint8_t sum = 0;
        for (const uint8_t byte : data) sum = static_cast<uint8_t>(sum + byte);
        return !fileName.empty();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQuietFatalErrors();
    // Progress lines go nowhere; error lines stay on standard error (run with -close_fd_mask=2 to
    // silence them; crash reports still appear).
    static const bool quiet = [] {
        std::freopen("/dev/null", "w", stdout);
        return true;
    }();
    (void)quiet;
    if (size < 1) return 0;
    UnpackerOptions options;
    options.quiet = data[0] & 1;
    options.decode = data[0] & 2;
    options.text = data[0] & 4;
    options.utf8 = data[0] & 8;
    if (data[0] & 16) {
        options.filter = true;
        options.filterName = "scb";
    }
    MemorySource source(data + 1, size - 1);
    DiscardingSink sink;
    extractArchive("fuzz.bin", source, options, sink);
    return 0;
}
