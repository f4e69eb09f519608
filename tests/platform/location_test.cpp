// Locating the archives: search order, the install folder, the disc and its prompts, exit codes,
// media lock counts per device and the exit-time unlock, over observable services.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "res/archive_writer.h"
#include "res/location.h"
#include "res/resource.h"
#include "support/fatal_capture.h"

namespace fs = std::filesystem;

namespace {

// Thrown in place of ending the process, so a test can catch the exit code. The prompt guard also
// throws it, with -1.
struct ProcessExit {
    int code;
};

// Stands in for the platform and records every call. Lookups are served from the public fields,
// which each test fills in before calling locate().
class RecordingServices : public LocationServices {
public:
    std::map<std::string, std::string> registry;
    std::vector<std::string> registryReads;
    std::vector<std::string> prompts;
    std::deque<bool> answers;           // OK = true; none left: Cancel
    std::function<void()> beforeAnswer;  // e.g. "inserts the disc"
    std::map<std::string, std::string> devices;  // folder -> device
    // lockMedia succeeds only for devices listed here. Requests for any other device are still
    // recorded, then refused.
    std::vector<std::string> lockableDevices;
    // Every lock and unlock request in call order, including refused ones, so a test can count
    // requests per device.
    std::vector<std::pair<std::string, bool>> lockCalls;
    // Only counts registrations and drops the handler pointer, so tests call unlockDrivesAtExit
    // themselves.
    int exitHandlers = 0;
    // Both folder strings stay empty unless a test sets them; the service returns them unchanged.
    std::string overrideDirectory;
    std::string bundled;

    // The name is recorded before the lookup, so reads of absent keys show up in registryReads
    // too. On a miss `value` is left untouched.
    bool readRegistryString(const char* name, std::string& value) override {
        registryReads.push_back(name);
        const auto found = registry.find(name);
        if (found == registry.end()) return false;
        value = found->second;
        return true;
    }
    // Records the text with a suffix showing which buttons were offered. It then runs
    // beforeAnswer, so a test can change the disc folder while the prompt is up. A prompt without
    // Cancel always answers OK. With Cancel, queued answers are used front first, and an empty
    // queue means Cancel.
    bool prompt(const char* text, const char*, bool withCancel) override {
        prompts.push_back(std::string(text) + (withCancel ? " [OK/Cancel]" : " [OK]"));
        // -1 is distinct from 1 (not installed) and -100 (normal return), so a runaway loop shows
        // as its own code.
        if (prompts.size() > 20) throw ProcessExit{-1};  // a prompt loop that never ends
        if (beforeAnswer) beforeAnswer();
        if (!withCancel) return true;
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Always throws, which keeps the [[noreturn]] promise.
    [[noreturn]] void exitProcess(int code) override { throw ProcessExit{code}; }
    void registerExitHandler(void (*)()) override { ++exitHandlers; }
    // Longest string-prefix match of `path` against the folders in `devices`; returns "" when
    // nothing matches. For example, root/disc/data.bin matches the disc folder and gives /dev/sr0,
    // while root/install/data.bin gives /dev/sda1.
    std::string mediaDeviceOf(const std::string& path) override {
        std::string best;
        size_t bestLength = 0;
        for (const auto& [folder, device] : devices) {
            if (path.rfind(folder, 0) == 0 && folder.size() >= bestLength) {
                best = device;
                bestLength = folder.size();
            }
        }
        return best;
    }
    // Returns true only for a device in lockableDevices.
    bool lockMedia(const std::string& device, bool lock) override {
        lockCalls.emplace_back(device, lock);
        return std::find(lockableDevices.begin(), lockableDevices.end(), device) != lockableDevices.end();
    }
    std::string dataDirectoryOverride() override { return overrideDirectory; }
    std::string bundledDataDirectory() override { return bundled; }
};

// ASSERT_TRUE returns from this void function on a failed build, so no file is written and the
// error text is shown.
void writeArchive(const fs::path& path, std::vector<ArchiveMemberInput> members) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(buildArchive(std::move(members), ArchiveBuildOptions{}, bytes, error)) << error;
    std::ofstream output(path, std::ios::binary);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A member stored without encoding, whose bytes are the text as written.
ArchiveMemberInput member(const std::string& name, const std::string& text) {
    return ArchiveMemberInput{name, std::vector<uint8_t>(text.begin(), text.end()), EncodeMode::Stored};
}

// A null stream gives "", so a failed open compares equal to an empty member. The loop stops when
// a read returns zero or less.
std::string readAll(lmfSTREAM* stream) {
    std::string text;
    if (!stream) return text;
    char buffer[256];
    int32_t count;
    while ((count = lmfStreamRead(stream, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(count));
    lmfStreamRelease(stream);
    return text;
}

// Each test gets its own temporary root holding an install folder and a disc folder, with services
// installed for the locator.
class LocationTest : public ::testing::Test {
public:
    void SetUp() override {
        savedDirectory = fs::current_path();
        // The random seed and the test name keep folders apart between runs and between tests.
        root = fs::temp_directory_path() / ("vn_location_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run with the same seed and name.
        fs::remove_all(root);
        fs::create_directories(root / "install");
        fs::create_directories(root / "disc");
        install = (root / "install").string();
        // Only this folder string carries a trailing slash. The devices key below has no slash, so
        // prefix matching still finds /dev/sr0 for paths under it.
        disc = (root / "disc").string() + "/";
        services.devices[install] = "/dev/sda1";
        services.devices[(root / "disc").string()] = "/dev/sr0";
        // Only the disc drive can be locked; install sits on fixed media, where lock requests are
        // refused.
        services.lockableDevices = {"/dev/sr0"};
        setLocationServices(&services);
        // Lock counts are module state that outlives a test, so they are zeroed after the services
        // are in place.
        mediaLockReset();
    }
    // Archives are closed first so their unlocks reach the still-installed services. The working
    // directory is restored before root is removed, because locating makes the install folder
    // current.
    void TearDown() override {
        closeArchives();
        mediaLockReset();
        setLocationServices(nullptr);
        fs::current_path(savedDirectory);
        fs::remove_all(root);
    }
    // Writes archive `name` ("system", "sound2", "data") into folder with one member saying where
    // it lies, plus the members given.
    void put(const std::string& folder, const std::string& name, std::vector<ArchiveMemberInput> members = {}) {
        // The marker member holds "install" only for the install folder; any other folder is
        // marked "disc".
        members.push_back(member(name + ".txt", folder == install ? "install" : "disc"));
        writeArchive(fs::path(folder) / (name + ".bin"), std::move(members));
    }
    // Returns the code passed to exitProcess, or -100 when locateArchives returns normally. The
    // prompt guard surfaces as -1.
    int locate() {
        try {
            locateArchives();
        } catch (const ProcessExit& exit) {
            return exit.code;
        }
        return -100;  // returned normally
    }

    fs::path savedDirectory;
    fs::path root;
    std::string install;
    std::string disc;
    RecordingServices services;
};

// All three archives are in the install folder, so the search never needs the CDROM key or a
// prompt.
TEST_F(LocationTest, AllArchivesInTheInstallFolderNeverConsultTheDisc) {
    put(install, "system", {member("shared.txt", "from system"), ArchiveMemberInput{"empty.txt", {}, EncodeMode::Stored}});
    put(install, "sound2", {member("shared.txt", "from sound2"), member("voice.txt", "from sound2")});
    put(install, "data", {member("only.txt", "from data"), member("empty.txt", "data has it")});
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = disc;
    EXPECT_EQ(locate(), -100);
    EXPECT_EQ(services.registryReads, std::vector<std::string>{"InstallFolder"}) << "CDROM never read";
    EXPECT_TRUE(services.prompts.empty());
    EXPECT_EQ(fs::current_path(), fs::path(install)) << "the install folder is the current directory";

    EXPECT_EQ(readAll(openResource("shared.txt")), "from system") << "system is searched first";
    EXPECT_EQ(readAll(openResource("voice.txt")), "from sound2");
    EXPECT_EQ(readAll(openResource("only.txt")), "from data");
    EXPECT_TRUE(resourceExists("empty.txt"));
    EXPECT_EQ(readAll(openResource("empty.txt")), "data has it") << "an empty member in system does not stop the search";
    EXPECT_FALSE(resourceExists("missing.txt"));
    {
        // While the capture is alive, the fatal message is collected instead of ending the test,
        // and openResource returns null.
        FatalCapture capture;
        EXPECT_EQ(openResource("missing.txt"), nullptr);
        ASSERT_EQ(FatalCapture::messages().size(), 1u);
        EXPECT_EQ(FatalCapture::messages()[0], "missing.txt を開く事ができませんでした");
    }

    // Fixed media: recorded in the archive, never locked.
    EXPECT_EQ(archiveMediaDevice(mountedArchive(ArchiveSlot::Data)), "/dev/sda1");
    // One lock request per mounted archive, each refused for /dev/sda1. No count is kept and no
    // exit handler is registered.
    EXPECT_EQ(services.lockCalls.size(), 3u);
    EXPECT_EQ(mediaLockCounts().count("/dev/sda1") ? mediaLockCounts().at("/dev/sda1") : 0, 0);
    EXPECT_EQ(services.exitHandlers, 0);
}

// system and sound2 come from the install folder, data from the disc. One archive on the lockable
// drive gives a count of 1 and one exit handler.
TEST_F(LocationTest, MissingDataArchiveComesFromTheDiscAndLocksTheDrive) {
    put(install, "system");
    put(install, "sound2");
    put(disc, "data");
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = disc;
    EXPECT_EQ(locate(), -100);
    EXPECT_EQ(readAll(openResource("system.txt")), "install");
    EXPECT_EQ(readAll(openResource("data.txt")), "disc");
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 1);
    EXPECT_EQ(services.exitHandlers, 1);
}

// The devices map knows only the real disc folder. /dev/sr0 can come back only if the link is
// resolved before the device lookup.
TEST_F(LocationTest, DiscReachedThroughALinkLocksTheDriveBehindIt) {
    put(install, "system");
    put(install, "sound2");
    put(disc, "data");
    fs::create_directory_symlink(root / "disc", root / "cdrom");
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = (root / "cdrom").string() + "/";
    ASSERT_EQ(locate(), -100);
    EXPECT_EQ(archiveMediaDevice(mountedArchive(ArchiveSlot::Data)), "/dev/sr0");
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 1);
}

// Two archives on the disc give a count of 2 but only one handler registration. Closing one
// archive lowers the count without sending any request.
TEST_F(LocationTest, LockCountsPerDriveAndTheExitTimeUnlock) {
    put(install, "system");
    put(disc, "sound2");
    put(disc, "data");
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = disc;
    ASSERT_EQ(locate(), -100);
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 2);
    EXPECT_EQ(services.exitHandlers, 1) << "registered once";

    services.lockCalls.clear();
    mountArchive(ArchiveSlot::Sound, nullptr);  // closes sound2
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 1);
    EXPECT_TRUE(services.lockCalls.empty()) << "the drive stays locked for the other archive";

    // The process ends with data still open: the exit handler unlocks once.
    unlockDrivesAtExit();
    EXPECT_EQ(services.lockCalls, (std::vector<std::pair<std::string, bool>>{{"/dev/sr0", false}}));
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 0);
    services.lockCalls.clear();
    // A second exit-time call finds the count already at 0 and sends nothing.
    unlockDrivesAtExit();
    EXPECT_TRUE(services.lockCalls.empty());
}

// Closing both disc archives takes the count from 2 to 0 with a single unlock request.
TEST_F(LocationTest, ClosingBothArchivesOnADriveUnlocksIt) {
    put(install, "system");
    put(disc, "sound2");
    put(disc, "data");
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = disc;
    ASSERT_EQ(locate(), -100);
    services.lockCalls.clear();
    closeArchives();
    EXPECT_EQ(mediaLockCounts().at("/dev/sr0"), 0);
    // system on fixed media asks too (and is refused); the disc is unlocked exactly once.
    EXPECT_EQ(std::count(services.lockCalls.begin(), services.lockCalls.end(), std::make_pair(std::string("/dev/sr0"), false)), 1);
}

TEST_F(LocationTest, NotInstalledEndsWithExitCodeOne) {
    // `arrange` sets up one way of being not installed, starting from an empty install folder and
    // an empty registry.
    struct Case {
        const char* what;
        std::function<void(LocationTest&)> arrange;
    };
    const Case cases[] = {
        {"no InstallFolder", [](LocationTest&) {}},
        {"InstallFolder missing on disk",
         [](LocationTest& test) { test.services.registry["InstallFolder"] = (test.root / "nowhere").string(); }},
        {"an archive missing and no CDROM",
         [](LocationTest& test) {
             test.put(test.install, "system");
             test.services.registry["InstallFolder"] = test.install;
         }},
        {"an archive that is not arc3",
         [](LocationTest& test) {
             test.put(test.install, "system");
             test.put(test.install, "sound2");
             // An empty data.bin exists but is not a readable archive.
             std::ofstream(fs::path(test.install) / "data.bin") << "";
             test.services.registry["InstallFolder"] = test.install;
         }},
    };
    // All cases share one fixture, so each one first closes archives, clears the registry and
    // prompts, and recreates an empty install folder.
    for (const Case& c : cases) {
        closeArchives();
        services.registry.clear();
        services.prompts.clear();
        fs::remove_all(install);
        fs::create_directories(install);
        c.arrange(*this);
        FatalCapture capture;  // the empty archive's own fatal error returns in continue mode
        EXPECT_EQ(locate(), 1) << c.what;
        // An ASSERT failure inside the loop skips the remaining cases.
        ASSERT_FALSE(services.prompts.empty()) << c.what;
        EXPECT_EQ(services.prompts.back(), "正しくインストールされていません [OK]") << c.what;
    }
}

TEST_F(LocationTest, InsertDiscPromptRepeatsUntilTheDiscIsThereAndCancelEnds) {
    put(install, "system");
    put(install, "sound2");
    services.registry["InstallFolder"] = install;
    services.registry["CDROM"] = disc;
    // First prompt OK leads to a fresh check that still finds no disc; the second prompt's Cancel
    // ends with exit code 1.
    services.answers = {true, false};
    EXPECT_EQ(locate(), 1) << "OK tests again, Cancel ends";
    EXPECT_EQ(services.prompts, (std::vector<std::string>{"ディスクを入れて下さい [OK/Cancel]",
                                                          "ディスクを入れて下さい [OK/Cancel]"}));

    closeArchives();
    services.prompts.clear();
    services.answers = {true, true};
    // Runs before each answer. At the second prompt it writes data.bin to the disc, so the OK
    // after it finds the archive and locating returns.
    services.beforeAnswer = [this] {
        if (services.prompts.size() == 2) put(disc, "data");  // the disc goes in at the second prompt
    };
    EXPECT_EQ(locate(), -100);
    EXPECT_EQ(services.prompts.size(), 2u);
    EXPECT_EQ(readAll(openResource("data.txt")), "disc");
}

// An override folder is used without reading the registry. With no override and no registry entry,
// the bundled folder is used.
TEST_F(LocationTest, OverrideAndBundledFoldersTakeThePlaceOfTheRegistry) {
    put(install, "system");
    put(install, "sound2");
    put(install, "data");
    services.overrideDirectory = install;
    // A registry entry pointing nowhere would fail, so success shows the override was taken.
    services.registry["InstallFolder"] = (root / "nowhere").string();
    EXPECT_EQ(locate(), -100);
    EXPECT_TRUE(services.registryReads.empty());

    closeArchives();
    services.overrideDirectory.clear();
    services.registry.clear();
    services.bundled = install;
    EXPECT_EQ(locate(), -100) << "nothing installed: the bundled demo";
    EXPECT_EQ(readAll(openResource("data.txt")), "install");
}

}  // namespace
