// The patch: patchrun with Lumenfold_patch on archives made in code, every result code through
// failing services, and the utility library.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tool_support.h"
#include "tools/patch/patch.h"
#include "tools/patch/utility.h"

using namespace tooltest;

namespace {

// Block size the PatchRun archives are built with. Member positions are whole blocks, so the
// expected offsets below are rounded up to multiples of 64.
constexpr int32_t kBlock = 64;

// Pattern bytes with the magic string copied over their start. The size must be at least the
// magic's length, or the copy runs past the buffer.
Bytes magicBytes(std::string_view magic, size_t size, uint32_t seed) {
    Bytes bytes = patternBytes(size, seed);
    std::copy(magic.begin(), magic.end(), bytes.begin());
    return bytes;
}

// Each test gets a fresh scratch folder holding data.bin and an empty patch folder. data.bin has
// four members, one of them Lze-encoded. The bytes are also kept in original, so a test can check
// which bytes of data.bin a patch changed.
class PatchRun : public ::testing::Test {
protected:
    ScratchDir dir;
    Bytes original;
    void SetUp() override {
        original = makeArchive({{"bg01.png", magicBytes("\x89PNG", 100, 1), EncodeMode::Stored},
                                {"*01.png", magicBytes("\x89PNG", 70, 2), EncodeMode::Stored},
                                {"readme", bytesOf("read me"), EncodeMode::Stored},
                                {"other.dat", patternBytes(45, 3), EncodeMode::Lze}},
                               0, kBlock, 2);
        writeFile(dir / "data.bin", original);
        fs::create_directories(dir / "patch");
    }
    // Runs patchrun inside the scratch folder, with data.bin and the given path relative to it.
    RunResult patch(const std::string& file) { return runIn(dir.path(), "patchrun", {"data.bin", file}); }
};

// The whole standard output of a run that patches one file: the loading line, one patching line
// ending in the key and the result, then the closing line. A failed run adds a "patch return" line
// after this text.
std::string expectedOutput(const std::string& key, const std::string& result) {
    return "loading Lumenfold_patch ...\ndata.bin: patching " + key + " ... " + result + "\npatching over ...\n";
}

}  // namespace

TEST_F(PatchRun, ReplacesOneMemberAtTheEnd) {
    // The path arrives in UTF-8, the system's code page here.
    const Bytes content = patternBytes(150, 7);
    fs::create_directories(dir / "patch/翻訳");
    writeFile(dir / "patch/翻訳/bg01.png", content);
    const RunResult run = patch("patch/翻訳/bg01.png");
    EXPECT_EQ(run.out, expectedOutput("pngbg01", "OK"));
    EXPECT_EQ(run.exitCode, 0);

    const Bytes patched = readFileBytes(dir / "data.bin");
    // Appended at the first block boundary after the old end, rounded up to whole blocks.
    const size_t start = (original.size() + kBlock - 1) / kBlock * kBlock;
    // The new member is a 32-byte header followed by the 150 content bytes, padded to whole
    // blocks: (150 + 32 + 63) / 64 = 3 blocks, so the file grows by 192 bytes past start.
    ASSERT_EQ(patched.size(), start + (150 + 32 + kBlock - 1) / kBlock * kBlock);
    // Bytes 48 to 63 of the first block must match. The second block is skipped because it holds
    // the directory, whose record for bg01.png now points elsewhere.
    EXPECT_TRUE(std::equal(original.begin() + 48, original.begin() + kBlock, patched.begin() + 48));
    EXPECT_TRUE(std::equal(original.begin() + 2 * kBlock, original.end(), patched.begin() + 2 * kBlock))
        << "members other than the directory are left as they were";
    // The padding from the end of the new data to the block boundary is all zero bytes.
    EXPECT_TRUE(std::all_of(patched.begin() + static_cast<std::ptrdiff_t>(start + 32 + 150), patched.end(),
                            [](uint8_t byte) { return byte == 0; }));
    OpenArchive archive(dir / "data.bin");
    EXPECT_EQ(archive.member("bg01.png"), content);
    // Header byte 15 is the base block. A member's index plus the base is its absolute block
    // number, so the new index must land on start / 64.
    const int32_t baseBlock = static_cast<int32_t>(original[15]);
    EXPECT_EQ(lmfArchiveFind(archive.get(), "bg01.png") + baseBlock, static_cast<int32_t>(start / kBlock));
    // The replacement is written with encode mode 0, whatever mode the old member had.
    EXPECT_EQ(archive.header("bg01.png").encodeMode, 0);
    EXPECT_EQ(archive.member("readme"), bytesOf("read me"));
    // The header, total blocks included, is unchanged.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 48, patched.begin()));
}

TEST_F(PatchRun, KeysFromFileNames) {
    const struct {
        const char* file;
        const char* key;
        const char* member;
        const char* result;
    } cases[] = {
        {"X01.png", "png*01", "*01.png", "OK"},  // a leading X stands for "*"
        {"readme", "   readme", "readme", "OK"},
        {"BG01.PNG", "PNGBG01", "bg01.png", "OK"},  // letter case does not matter
        // The file names unpacker writes: key, ".", the key's first three characters.
        {"pngbg01.png", "pngpngbg01", "bg01.png", "(pngbg01, as unpacker names it) OK"},
        {"png*01.png", "pngpng*01", "*01.png", "(png*01, as unpacker names it) OK"},
        {"   readme.   ", "      readme", "readme", "(   readme, as unpacker names it) OK"},
        {"datother.dat", "datdatother", "other.dat", "(datother, as unpacker names it) OK"},
    };
    // data.bin is not reset between cases, so each case patches the archive the case before it
    // left, and bg01.png is replaced several times.
    for (const auto& c : cases) {
        // Each case writes content that names its own file, so a patch that hit the wrong member
        // fails the comparison.
        const Bytes content = bytesOf(std::string("new ") + c.file);
        writeFile(dir / "patch" / c.file, content);
        const RunResult run = patch(std::string("patch/") + c.file);
        EXPECT_EQ(run.out, expectedOutput(c.key, c.result)) << c.file;
        OpenArchive archive(dir / "data.bin");
        EXPECT_EQ(archive.member(c.member), content) << c.file;
    }
}

TEST_F(PatchRun, PatchingTwiceAppendsTwice) {
    // 32 bytes + 32 fill one block exactly: no zero bytes after the data.
    writeFile(dir / "readme", patternBytes(32, 1));
    ASSERT_EQ(patch("readme").exitCode, 0);
    // The first patch leaves the file on a block boundary, with no padding after the data.
    const size_t once = readFileBytes(dir / "data.bin").size();
    EXPECT_EQ(once % kBlock, 0u);
    writeFile(dir / "readme", bytesOf("second"));
    ASSERT_EQ(patch("readme").exitCode, 0);
    const Bytes twice = readFileBytes(dir / "data.bin");
    // "second" is 6 bytes and the header is 32, so 38 bytes round up to exactly one more block.
    EXPECT_EQ(twice.size(), once + kBlock);
    OpenArchive archive(dir / "data.bin");
    EXPECT_EQ(archive.member("readme"), bytesOf("second"));
    // The second patch appends at the old end, so readme's index plus the base must equal once /
    // 64.
    EXPECT_EQ(lmfArchiveFind(archive.get(), "readme") + static_cast<int32_t>(original[15]),
              static_cast<int32_t>(once / kBlock));
}

TEST(PatchCopies, OnlyTheFirstRecordIsRepointed) {
    ScratchDir dir;
    Bytes directory;
    anchorRecord(directory, "pngaa", 0);
    copyRecord(directory, 2);
    prefixRecord(directory, 3, "bb", 4);
    const Bytes a = patternBytes(40, 1), b = patternBytes(40, 2);
    // Three data runs at indexes 0, 2 and 4, the first two with the same bytes, behind the
    // directory just built.
    writeFile(dir / "data.bin", makeRawArchive(directory, {a, a, b}, {0, 2, 4}));
    writeFile(dir / "aa.png", "patched");
    ASSERT_EQ(runIn(dir.path(), "patchrun", {"data.bin", "aa.png"}).exitCode, 0);
    const Bytes patched = readFileBytes(dir / "data.bin");
    // The directory is read back from the second block with its original length. The patch changes
    // only index bytes, so the length is the same.
    const Bytes after(patched.begin() + kBlock, patched.begin() + kBlock + static_cast<std::ptrdiff_t>(directory.size()));
    DirectoryWalker walker(after);
    DirectoryRecord record;
    std::vector<int32_t> indexes;
    while (walker.next(record)) indexes.push_back(record.index);
    const int32_t baseBlock = patched[15];
    // "patched" and its header fill the archive's last block.
    const int32_t appended = static_cast<int32_t>((patched.size() - kBlock) / kBlock) - baseBlock;
    EXPECT_EQ(indexes, (std::vector<int32_t>{appended, 2, 4}));
    OpenArchive archive(dir / "data.bin");
    // The third record still reads b, so repointing the first record left the other records
    // intact.
    EXPECT_EQ(archive.member("bb.png"), b);
}

TEST_F(PatchRun, FailedPatchPrintsItsCodeAndFails) {
    writeFile(dir / "nope.png", "x");
    RunResult run = patch("nope.png");
    // A file whose key names no member fails with -99 and leaves data.bin byte for byte as it was.
    EXPECT_EQ(run.out, expectedOutput("pngnope", "Failed(-99)") + "patch return -99\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readFileBytes(dir / "data.bin"), original);

    // With missing arguments there is no patching line, but the loading and closing lines are
    // still printed before the return code.
    run = runIn(dir.path(), "patchrun", {});
    EXPECT_EQ(run.out, "loading Lumenfold_patch ...\npatching over ...\npatch return -1\n");
    EXPECT_EQ(run.exitCode, 1);
    run = runIn(dir.path(), "patchrun", {"data.bin"});
    EXPECT_EQ(run.out, "loading Lumenfold_patch ...\npatching over ...\npatch return -2\n");
    // When the archive cannot be opened, the patching line gets no result and the closing line
    // follows on the same line.
    run = runIn(dir.path(), "patchrun", {"missing.bin", "nope.png"});
    EXPECT_EQ(run.out, "loading Lumenfold_patch ...\nmissing.bin: patching pngnope ... patching over ...\n"
                       "patch return -10\n");
}

TEST_F(PatchRun, MissingLibraryIsOneLineAndStatus255) {
    // The copy in the scratch folder has no library beside it, so loading fails before anything is
    // printed on standard output.
    fs::copy_file(fs::path(binDir()) / "patchrun", dir / "patchrun");
    RunResult run = runIn(dir.path(), (dir / "patchrun").string(), {"data.bin", "readme"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("patchrun: cannot load the patch library: Lumenfold_patch.so is neither beside patchrun, nor in ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.exitCode, 255);
    // A library that is there but cannot be loaded: the loader's own reason, naming the file.
    writeFile(dir / "Lumenfold_patch.so", "not a shared object");
    run = runIn(dir.path(), (dir / "patchrun").string(), {"data.bin", "readme"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("patchrun: cannot load the patch library: " + (dir / "Lumenfold_patch.so").string() + ": ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.exitCode, 255);
    // Neither failed load touched the archive.
    EXPECT_EQ(readFileBytes(dir / "data.bin"), original);
}

namespace {

// patchrun in the background, its standard error on a pipe.
class BackgroundPatch {
public:
    // The redirections act in order. 2>&1 points standard error at the pipe, then >/dev/null sends
    // standard output away, so the pipe carries only standard error. If popen fails, pipe_ stays
    // null, and line and wait return empty or -1.
    BackgroundPatch(const fs::path& folder, const std::string& archive, const std::string& file) {
        const std::string command = "cd " + shellQuote(folder.string()) + " && " + shellQuote(binDir() + "/patchrun") +
                                    " " + shellQuote(archive) + " " + shellQuote(file) + " 2>&1 >/dev/null";
        pipe_ = popen(command.c_str(), "r");
    }
    // If wait was never called, pclose still waits here for the child to end.
    ~BackgroundPatch() {
        if (pipe_) pclose(pipe_);
    }
    // Copies are deleted, so two objects can never pclose the same stream.
    BackgroundPatch(const BackgroundPatch&) = delete;
    BackgroundPatch& operator=(const BackgroundPatch&) = delete;
    // The next line of its standard error; empty at its end.
    std::string line() {
        char buffer[512];
        // fgets stops after 511 bytes, so a longer line comes back in pieces. End of file and read
        // errors both give an empty string.
        return pipe_ && std::fgets(buffer, sizeof buffer, pipe_) ? buffer : "";
    }
    // Reads what is left of its output first, so a late message never meets a closed pipe.
    int wait() {
        if (!pipe_) return -1;
        while (!line().empty()) {
        }
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        // A child ended by a signal has no exit status and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Null when popen failed or after wait has closed the stream.
    FILE* pipe_ = nullptr;
};

}  // namespace

TEST_F(PatchRun, WaitsWhileAnotherProgramHoldsTheArchive) {
    writeFile(dir / "readme", bytesOf("patched"));
    // O_CLOEXEC keeps the background child from inheriting this descriptor. An flock lock belongs
    // to the open file that all inherited descriptors share, so an inherited copy would keep the
    // lock held after close.
    const int held = ::open((dir / "data.bin").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    BackgroundPatch waiting(dir.path(), "data.bin", "readme");
    // It says that it waits, and leaves the archive alone meanwhile.
    EXPECT_NE(waiting.line().find("data.bin: waiting for another program"), std::string::npos);
    EXPECT_EQ(readFileBytes(dir / "data.bin"), original);
    // The holder appends a block, as a patch does: the waiting patch must append after it.
    const Bytes block(kBlock, 0xEE);
    // The holder is at the original end before it appends, as a patch would be.
    ASSERT_EQ(::lseek(held, 0, SEEK_END), static_cast<off_t>(original.size()));
    ASSERT_EQ(::write(held, block.data(), block.size()), kBlock);
    ::close(held);
    EXPECT_EQ(waiting.wait(), 0);
    const Bytes patched = readFileBytes(dir / "data.bin");
    // The holder's 64 bytes move the end one block past the original end rounded up. This is the
    // same whether or not the original size was a multiple of 64, so the patch must start one
    // block further on.
    const size_t appendedAt = (original.size() + kBlock - 1) / kBlock * kBlock + kBlock;
    ASSERT_GT(patched.size(), appendedAt);
    // The holder's block survives in place: the waiting patch did not write over it.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), patched.begin() + static_cast<std::ptrdiff_t>(original.size())));
    OpenArchive archive(dir / "data.bin");
    EXPECT_EQ(archive.member("readme"), bytesOf("patched"));
    EXPECT_EQ(static_cast<size_t>(lmfArchiveFind(archive.get(), "readme") + original[15]) * kBlock, appendedAt);
}

TEST_F(PatchRun, TwoPatchesAtOnceBothLand) {
    // Ten rounds give the two processes more chances to interleave. Each round restores data.bin,
    // and both patches start before either is waited for.
    for (int round = 0; round < 10; ++round) {
        const std::string tag = std::to_string(round);
        writeFile(dir / "data.bin", original);
        writeFile(dir / "readme", bytesOf("readme " + tag));
        writeFile(dir / "bg01.png", bytesOf("picture " + tag));
        BackgroundPatch first(dir.path(), "data.bin", "readme");
        BackgroundPatch second(dir.path(), "data.bin", "bg01.png");
        // wait drains each child's standard error before closing it.
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
        OpenArchive archive(dir / "data.bin");
        EXPECT_EQ(archive.member("readme"), bytesOf("readme " + tag)) << round;
        EXPECT_EQ(archive.member("bg01.png"), bytesOf("picture " + tag)) << round;
    }
}

namespace {

// Reads at most count bytes. gcount trims the result when the file is shorter.
Bytes readPrefix(const fs::path& path, size_t count) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

TEST(PatchLimits, RefusesWhatTheReaderCannotAddress) {
    // Archives grown (sparsely) to the limits: the new member's index must fit the directory's 24
    // bits and its data must end within the reader's 32-bit offsets (2 GiB). When it would not,
    // the patch fails and writes nothing.
    ScratchDir dir;
    // Builds a one-member archive and grows it to length. With lengthInBlocksPastBase, length is
    // worked out as the base, the header's big-endian word at offset 12 (whose low byte the tests
    // above read as byte 15), plus that many blocks, times the block size. The new member is then
    // appended at that length.
    const auto attempt = [&](int32_t blockSize, uint64_t lengthInBlocksPastBase, uint64_t length, size_t fileSize,
                             const std::string& result) {
        const Bytes archive = makeArchive({{"readme", bytesOf("read me"), EncodeMode::Stored}}, 0, blockSize);
        if (lengthInBlocksPastBase) length = (readBE32(archive.data() + 12) + lengthInBlocksPastBase) * blockSize;
        writeFile(dir / "data.bin", archive);
        // Extending the file adds zero bytes up to length without writing them, so gigabyte
        // archives stay cheap.
        fs::resize_file(dir / "data.bin", length);
        const Bytes content = patternBytes(fileSize, 1);
        writeFile(dir / "readme", content);
        const RunResult run = runIn(dir.path(), "patchrun", {"data.bin", "readme"});
        const std::string context = std::to_string(blockSize) + "/" + std::to_string(length) + "/" + std::to_string(fileSize);
        EXPECT_NE(run.out.find("data.bin: patching    readme ... " + result + "\n"), std::string::npos)
            << context << ": " << run.out;
        if (result == "OK") {
            EXPECT_EQ(run.exitCode, 0) << context;
            OpenArchive reopened(dir / "data.bin");
            EXPECT_EQ(reopened.member("readme"), content) << context;
        } else {
            EXPECT_EQ(run.exitCode, 1) << context;
            // On failure the size is unchanged, and the bytes the archive started with still read
            // back.
            EXPECT_EQ(fs::file_size(dir / "data.bin"), length) << context;
            EXPECT_EQ(readPrefix(dir / "data.bin", archive.size()), archive) << context;
        }
    };
    // Index 0xFFFFFF is the largest value 24 bits hold.
    attempt(64, 0xFFFFFF, 0, 10, "OK");              // the last index 24 bits hold
    attempt(64, 0x1000000, 0, 10, "Failed(-28)");    // one past it
    // 2016 bytes plus the 32-byte header fill exactly one 2048-byte block, which ends at
    // 0x80000000.
    attempt(2048, 0, 0x80000000ull - 2048, 2048 - 32, "OK");  // data ends at 2 GiB exactly
    // One more byte makes 2049, so the member runs one byte past 2 GiB.
    attempt(2048, 0, 0x80000000ull - 2048, 2048 - 31, "Failed(-29)");
    // The archive already ends at 2 GiB, so even an empty file's 32-byte header would lie past it.
    attempt(2048, 0, 0x80000000ull, 0, "Failed(-29)");
}

// ---- every result code, through services that fail on demand ------------------------------------

namespace {

// Which service the next test makes fail. None lets every call through.
enum class Service { None, Read, Write, Seek, Size, Allocate, Lock, Flush };
Service failing = Service::None;
// failOnCall picks which call of the failing service fails, counted from 1. calls counts those
// calls and must be reset before each run.
int failOnCall = 0;
int calls = 0;

// The && stops early, so calls rises only on calls to the chosen service. Call 3 means the third
// read, not the third service call overall.
bool shouldFail(Service service) { return failing == service && ++calls == failOnCall; }

// Each wrapper reports a failure with a nonzero 1, the lock with -1 and allocation with nullptr.
// Otherwise it makes the real utility call.
int readService(UtilityHandle handle, void* buffer, uint32_t count) {
    return shouldFail(Service::Read) ? 1 : MyReadFile(handle, buffer, count);
}
int writeService(UtilityHandle handle, const void* buffer, uint32_t count) {
    return shouldFail(Service::Write) ? 1 : MyWriteFile(handle, buffer, count);
}
int seekService(UtilityHandle handle, int32_t position, int32_t* high, uint32_t method) {
    return shouldFail(Service::Seek) ? 1 : MySetFilePosition(handle, position, high, method);
}
int sizeService(UtilityHandle handle, uint32_t* size) {
    return shouldFail(Service::Size) ? 1 : MyGetFileSize(handle, size);
}
int lockService(UtilityHandle handle, int wait) {
    return shouldFail(Service::Lock) ? -1 : MyLockFile(handle, wait);
}
int flushService(UtilityHandle handle) { return shouldFail(Service::Flush) ? 1 : MyFlushFile(handle); }
void* allocateService(size_t size) { return shouldFail(Service::Allocate) ? nullptr : std::malloc(size); }

// Starts from the utility's services and replaces seven of them, leaving any others as they are.
PatchServices failingServices() {
    PatchServices services = utilityPatchServices();
    services.readFile = readService;
    services.writeFile = writeService;
    services.setFilePosition = seekService;
    services.getFileSize = sizeService;
    services.allocate = allocateService;
    services.lockFile = lockService;
    services.flushFile = flushService;
    return services;
}

}  // namespace

// The call number places each failure at one step of patchArchiveMember. Reads come in this order:
// header, directory, member header, the file's content. Seeks go to the directory, the member
// header, the end, then back to the directory. The first flush follows the member data and the
// second the directory, and their failures are reported as failed writes of those parts.
TEST_F(PatchRun, EveryResultCodeIsReachable) {
    writeFile(dir / "bg01.png", "new picture");
    const struct {
        int32_t code;
        Service service;
        int call;
    } cases[] = {
        {kPatchCannotReadHeader, Service::Read, 1},           {kPatchCannotGetArchiveLength, Service::Size, 1},
        {kPatchNoMemoryForDirectory, Service::Allocate, 1},   {kPatchCannotSeekDirectory, Service::Seek, 1},
        {kPatchCannotReadDirectory, Service::Read, 2},        {kPatchCannotSeekMemberHeader, Service::Seek, 2},
        {kPatchCannotReadMemberHeader, Service::Read, 3},     {kPatchCannotGetFileLength, Service::Size, 2},
        {kPatchNoMemoryForMember, Service::Allocate, 2},      {kPatchCannotReadFile, Service::Read, 4},
        {kPatchCannotSeekEnd, Service::Seek, 3},              {kPatchCannotWriteMemberHeader, Service::Write, 1},
        {kPatchCannotWriteMemberData, Service::Write, 2},     {kPatchCannotSeekDirectoryBack, Service::Seek, 4},
        {kPatchCannotWriteDirectory, Service::Write, 3},      {kPatchCannotLockArchive, Service::Lock, 1},
        {kPatchCannotWriteMemberData, Service::Flush, 1},     {kPatchCannotWriteDirectory, Service::Flush, 2},
    };
    const std::string archive = (dir / "data.bin").string();
    const std::string file = (dir / "bg01.png").string();
    const PatchServices services = failingServices();
    // data.bin is rewritten and calls reset for each case, so an earlier case's partial writes and
    // count cannot shift this one.
    for (const auto& c : cases) {
        writeFile(dir / "data.bin", original);
        failing = c.service;
        failOnCall = c.call;
        calls = 0;
        EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), c.code) << "code " << c.code;
    }
    // Reset here so the calls below run every service normally.
    failing = Service::None;

    // The codes that real files reach.
    writeFile(dir / "data.bin", original);
    EXPECT_EQ(patchArchiveMember(nullptr, file.c_str(), services), kPatchNoArchivePath);
    EXPECT_EQ(patchArchiveMember(archive.c_str(), nullptr, services), kPatchNoFilePath);
    EXPECT_EQ(patchArchiveMember((dir / "missing.bin").c_str(), file.c_str(), services), kPatchCannotOpenArchive);
    // The patch folder exists but is empty, so this file cannot be opened.
    EXPECT_EQ(patchArchiveMember(archive.c_str(), (dir / "patch/bg01.png").c_str(), services), kPatchCannotOpenFile);
    // zz.png gives the key pngzz, which is not in the archive.
    EXPECT_EQ(patchArchiveMember(archive.c_str(), (dir / "zz.png").c_str(), services), kPatchMemberNotFound);

    Bytes broken = original;
    // Changing the first byte breaks the archive's magic.
    broken[0] = 'A';
    writeFile(dir / "data.bin", broken);
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchNotAnArchive);
    broken = original;
    writeBE32(broken.data() + 4, 3);  // version above 2
    writeFile(dir / "data.bin", broken);
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchNotAnArchive);
    broken = original;
    writeBE32(broken.data() + 8, 0);  // no block size to compute with
    writeFile(dir / "data.bin", broken);
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchNotAnArchive);
    broken = original;
    writeBE32(broken.data() + 28, 0);  // empty directory
    writeFile(dir / "data.bin", broken);
    // With a zero-length directory there is nothing to search, so the member is not found.
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchMemberNotFound);
    broken = original;
    writeBE32(broken.data() + 28, 0x7FFFFFF0);  // a directory past the end of the file
    writeFile(dir / "data.bin", broken);
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchCannotReadDirectory);
    // 40 bytes is shorter than the 48-byte header.
    writeFile(dir / "data.bin", Bytes(original.begin(), original.begin() + 40));
    EXPECT_EQ(patchArchiveMember(archive.c_str(), file.c_str(), services), kPatchCannotReadHeader);
}

// Every write and flush of a patch, in order, with the file position it happened at.
namespace {

// One recorded call. A flush has no position or count.
struct WriteStep {
    bool flush = false;
    int64_t position = 0;
    uint32_t count = 0;
};
std::vector<WriteStep> steps;
// Where the next write lands. A seek sets it and each write advances it by its count.
int64_t position = 0;

int trackedSeek(UtilityHandle handle, int32_t low, int32_t* high, uint32_t method) {
    const int result = MySetFilePosition(handle, low, high, method);
    // low is widened as unsigned, so a negative low keeps its bit pattern: low -1 with no high
    // gives 0xFFFFFFFF, not -1.
    position = (static_cast<int64_t>(high ? *high : 0) << 32) | static_cast<uint32_t>(low);
    return result;
}
int trackedWrite(UtilityHandle handle, const void* buffer, uint32_t count) {
    // Recorded before writing, at the position the write starts from.
    steps.push_back({false, position, count});
    position += count;
    return MyWriteFile(handle, buffer, count);
}
int trackedFlush(UtilityHandle handle) {
    steps.push_back({true, 0, 0});
    return MyFlushFile(handle);
}

}  // namespace

// A kill or a power cut between any two steps must leave the old archive or the new one: the
// new member is on the disk before anything points at it, and the pointer is the record's three
// index bytes alone, written last.
TEST_F(PatchRun, NewDataReachesTheDiskBeforeTheIndexThatPointsAtIt) {
    writeFile(dir / "bg01.png", "new picture");
    PatchServices services = utilityPatchServices();
    services.setFilePosition = trackedSeek;
    services.writeFile = trackedWrite;
    services.flushFile = trackedFlush;
    steps.clear();
    ASSERT_EQ(patchArchiveMember((dir / "data.bin").c_str(), (dir / "bg01.png").c_str(), services), kPatchOk);

    const Bytes patched = readFileBytes(dir / "data.bin");
    // Header word 24 is the directory's block and word 28 its length in bytes.
    const int64_t directoryStart = static_cast<int64_t>(readBE32(original.data() + 24)) * kBlock;
    const int64_t directoryLength = readBE32(original.data() + 28);
    int64_t changedIndexByte = -1;  // the first directory byte the patch changed
    for (int64_t i = 0; i < directoryLength && changedIndexByte < 0; ++i)
        if (patched[directoryStart + i] != original[directoryStart + i]) changedIndexByte = directoryStart + i;
    ASSERT_GE(changedIndexByte, 0) << "the directory is unchanged";

    // The five steps are: header write, data write, flush, index write, flush.
    ASSERT_EQ(steps.size(), 5u);
    const int64_t oldEnd = static_cast<int64_t>(original.size());
    EXPECT_FALSE(steps[0].flush);
    EXPECT_GE(steps[0].position, oldEnd) << "the member header goes past the old end";
    EXPECT_FALSE(steps[1].flush);
    EXPECT_GE(steps[1].position, oldEnd) << "the member data goes past the old end";
    EXPECT_TRUE(steps[2].flush) << "the new member reaches the disk before the index";
    EXPECT_FALSE(steps[3].flush);
    EXPECT_EQ(steps[3].count, 3u) << "only the record's index is written over the directory";
    // The changed directory byte lies inside the three bytes the index write covered.
    EXPECT_LE(steps[3].position, changedIndexByte);
    EXPECT_GT(steps[3].position + 3, changedIndexByte);
    EXPECT_TRUE(steps[4].flush) << "the index reaches the disk before the patch reports success";
    // Every byte of the old archive outside those three index bytes is unchanged.
    for (int64_t i = 0; i < oldEnd; ++i) {
        if (i < steps[3].position || i >= steps[3].position + 3) {
            ASSERT_EQ(patched[i], original[i]) << "byte " << i << " of the old archive changed";
        }
    }
}

TEST(PatchKey, FormedAsTheGameFormsKeys) {
    // Folders are stripped at a backslash or a slash, and the extension's first three characters
    // come first.
    EXPECT_EQ(patchMemberKey("C:\\game\\patch\\bg01.png"), "pngbg01");
    // Only a capital X at the start becomes "*". A lowercase x stays as it is.
    EXPECT_EQ(patchMemberKey("dir/X01.png"), "png*01");
    EXPECT_EQ(patchMemberKey("x01.png"), "pngx01");
    // A name with no extension gets three spaces in front, and "jpeg" gives just "jpe".
    EXPECT_EQ(patchMemberKey("name."), "   name");
    EXPECT_EQ(patchMemberKey("a.jpeg"), "jpea");
}

// ---- the utility library --------------------------------------------------------------------------

TEST(Utility, ConvertsBetweenCodePagesAndUtf16) {
    const struct {
        int codePage;
        std::string text;
        std::u16string units;
    } cases[] = {
        {0, "abc 你好", u"abc 你好"},
        {936, "\xC4\xE3\xBA\xC3", u"你好"},
        {932, "\x82\xA0\x8E\x9A", u"あ字"},
    };
    for (const auto& c : cases) {
        char16_t wide[260];
        // With length -1 the NUL is converted too, so the count is one more than the units.
        ASSERT_EQ(ansi2unicode(c.codePage, c.text.c_str(), -1, wide, 260), static_cast<int>(c.units.size() + 1));
        EXPECT_EQ(std::u16string(wide), c.units) << c.codePage;
        char narrow[260];
        ASSERT_EQ(unicode2ansi(c.codePage, narrow, 260, wide, -1), static_cast<int>(c.text.size() + 1));
        EXPECT_EQ(std::string(narrow), c.text) << c.codePage;
        // An explicit length converts that many bytes and adds no NUL.
        EXPECT_EQ(ansi2unicode(c.codePage, c.text.c_str(), static_cast<int>(c.text.size()), wide, 260),
                  static_cast<int>(c.units.size()));
    }
    // "abcd" plus its NUL needs 5 units but only 3 fit. The result is 0, not a partial conversion.
    char16_t small[3];
    EXPECT_EQ(ansi2unicode(0, "abcd", -1, small, 3), 0) << "no room: nothing converted";
    EXPECT_EQ(ansi2unicode(1252, "abc", -1, small, 3), 0) << "unknown code page";
    char narrow[8];
    EXPECT_EQ(unicode2ansi(936, narrow, 8, u"😀", -1), 0) << "not representable in GBK";
}

TEST(Utility, FilesOnUtf16Paths) {
    ScratchDir dir;
    const fs::path path = dir / "文件.bin";
    writeFile(path, "0123456789");
    char16_t wide[260];
    // Code page 0 converts the UTF-8 path to the UTF-16 the open calls take.
    ASSERT_GT(ansi2unicode(0, path.c_str(), -1, wide, 260), 0);
    UtilityHandle handle = MyOpenFile(wide);
    ASSERT_NE(handle, kUtilityInvalidHandle);
    uint32_t size = 0;
    EXPECT_EQ(MyGetFileSize(handle, &size), 0);
    EXPECT_EQ(size, 10u);
    // Method 0 counts from the start of the file, and a null high leaves the high word out.
    EXPECT_EQ(MySetFilePosition(handle, 4, nullptr, 0), 0);
    char buffer[8] = {};
    EXPECT_EQ(MyReadFile(handle, buffer, 3), 0);
    EXPECT_EQ(std::string(buffer), "456");
    // After reading "456" only 3 bytes remain, so asking for 8 fails.
    EXPECT_NE(MyReadFile(handle, buffer, 8), 0) << "a short read is a failure";
    EXPECT_NE(MyWriteFile(handle, "x", 1), 0) << "opened for reading only";
    MyCloseFile(handle);

    handle = MyOpenFileReadWrite(wide);
    ASSERT_NE(handle, kUtilityInvalidHandle);
    int32_t high = 0;
    // Position 12 is past the 10-byte end. The write there leaves a gap, which reads back as two
    // zero bytes.
    EXPECT_EQ(MySetFilePosition(handle, 12, &high, 0), 0);
    EXPECT_EQ(MyWriteFile(handle, "AB", 2), 0);
    MyCloseFile(handle);
    EXPECT_EQ(readFileBytes(path), bytesOf(std::string("0123456789\0\0AB", 14)));

    ASSERT_GT(ansi2unicode(0, (dir / "missing").c_str(), -1, wide, 260), 0);
    EXPECT_EQ(MyOpenFile(wide), kUtilityInvalidHandle);
    ASSERT_GT(ansi2unicode(0, dir.path().c_str(), -1, wide, 260), 0);
    EXPECT_EQ(MyOpenFile(wide), kUtilityInvalidHandle) << "a folder is not a file";
}
