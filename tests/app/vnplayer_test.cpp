// The vnplayer program as a user runs it: the command line, a story played headless on the
// virtual clock to its end, determinism, the single-instance lock and a damaged system.sav.
#include <gtest/gtest.h>
#include <png.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <functional>
#include <optional>

#include "game/story_fixture.h"
#include "platform/controller.h"
#include "res/lze.h"
#include "sound/media.h"
#include "vn_version.h"
#include "support/run_program.h"

// posix_spawn passes this environment to the vnplayer copies it starts, so they inherit the
// XDG_RUNTIME_DIR that SetUp points at the test's own folder.
extern char** environ;

namespace {

// Each test gets a fresh scratch folder, a data folder built from baseStory plus a background, a
// cursor picture and two scripts, and its own lock-file folder; TearDown puts the process
// environment back for the tests that follow.
class VnplayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        members = baseStory();
        members["bg01.png"] = solidPng(800, 600, 40, 90, 160);
        members["nctr_cursor.png"] = solidPng(8, 8, 255, 255, 255);
        // start.scb ends by itself: it counts local[0] up with a WAIT 100 on each pass until
        // TEST_JUMP stops looping, and only then sets flag 1. So flag 1 reads 1 in system.sav only
        // when a run got past the loop.
        members["start.scb"] = assemble(
            ".locals 1\n SHOW_IMAGE 0, \"bg01\", 0, 0\n FADE_IN 0, 0, 0, 500\nloop:\n CALC local[0], local[0], 1, 0\n"
            " WAIT 100\n TEST_JUMP 1, local[0], 5, 3, loop\n SET_FLAG 1, 1\n FADE_OUT 0, 0, 0, 500\n END_SCRIPT\n");
        // talk.scb stops at its text page and sets flag 2 only after that page is passed, so flag
        // 2 shows whether input carried the story beyond its text.
        members["talk.scb"] = assemble(
            "SHOW_IMAGE 0, \"bg01\", 0, 0\n TEXT \"你好\"\n SET_FLAG 2, 1\n END_SCRIPT\n");
        // Tests that change members call writeDataFolder again to rebuild the folder, system.bin
        // included.
        writeDataFolder(dir / "data", members);
        // The single-instance lock files of these runs go into a folder of the test's own.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // The old value, or its absence, is kept so that TearDown can restore exactly that state.
        savedRuntime = runtime ? std::optional<std::string>(runtime) : std::nullopt;
        std::filesystem::create_directories(dir / "runtime");
        // The third argument 1 overwrites any value already there; programs started later by
        // runProgram or posix_spawn see the new folder.
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    }
    void TearDown() override {
        // When the variable was absent before SetUp, it is removed rather than set, so the
        // environment ends as it began.
        if (savedRuntime) setenv("XDG_RUNTIME_DIR", savedRuntime->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    std::optional<std::string> savedRuntime;
    std::map<std::string, std::vector<uint8_t>> members;  // of the data folder

    // The frame limit must stay the last element, because tests replace it through back(). Tests
    // also remove --virtual-time by searching for it, and one replaces args[1], the value after
    // --data, so this order is relied on.
    std::vector<std::string> story(const std::string& saves, const std::string& start) {
        return {"--data", (dir / "data").string(), "--save-dir", (dir / saves).string(), "--start", start,
                "--headless", "--virtual-time", "--frames", "100000"};
    }
    // The decoded flags of a system.sav.
    static std::array<int32_t, kPersistentFlagCount> flagsOf(const std::filesystem::path& file) {
        // The file is read whole and its LZE stream decoded strictly. decodeSystemData then loads
        // it into the shared persistentData, whose flags array is copied out. A failed decode is
        // only a failed expectation, and decodeSystemData still runs on whatever was decoded.
        const std::string text = readFileText(file);
        std::vector<uint8_t> decoded;
        EXPECT_TRUE(lzeDecodeStrict(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), decoded).ok());
        decodeSystemData(decoded);
        return persistentData().flags;
    }

    ScratchDir dir{"vnplayer"};
};

TEST_F(VnplayerTest, CommandLineErrorsExitWithTwo) {
    // Each line must exit with 2. The cases are an unknown flag, flags missing their value,
    // screenshot specs without a colon or with a non-number before it, a negative or non-numeric
    // frame count, a bad or missing self-voicing value, and monkey values that are missing,
    // negative, one past the 32-bit range (4294967296 is 2^32) or followed by junk.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--data"}, {"--screenshot", "12"}, {"--screenshot", "x:a.png"}, {"--frames", "-1"}, {"--frames", "ten"},
        {"--self-voicing", "loud"}, {"--self-voicing"}, {"--monkey"}, {"--monkey", "-1"}, {"--monkey", "4294967296"},
        {"--monkey", "7x"},
    };
    for (const auto& args : bad) {
        const ProgramResult result = runProgram("vnplayer", args, dir.path());
        EXPECT_EQ(result.exitCode, 2) << args[0];
        // Counting newlines makes sure the error is a single line, with no usage text after it.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // --version prints the program name and kVersionText on standard output.
    EXPECT_EQ(runProgram("vnplayer", {"--version"}, dir.path()).out,
              std::string("vnplayer ") + vn::kVersionText + "\n");
    const ProgramResult help = runProgram("vnplayer", {"--help"}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--save-dir"), std::string::npos);
    EXPECT_NE(help.out.find("F6 toggles"), std::string::npos) << "the self-voicing key is named";
    // Every controller action is named with its vnplayer.ini key.
    for (int action = 0; action < kPadActionCount; ++action) {
        const std::string key = std::string("pad.") + padActionName(static_cast<PadAction>(action));
        EXPECT_NE(help.out.find(key), std::string::npos) << key;
    }
}

TEST_F(VnplayerTest, StoryRunsToItsEndTheSameEveryTime) {
    std::vector<std::string> files[2];
    for (int run = 0; run < 2; ++run) {
        std::vector<std::string> args = story("saves" + std::to_string(run), "start");
        const std::string shot = (dir / ("shot" + std::to_string(run) + ".png")).string();
        // The screenshot argument is a frame number, a colon and a path, the form that the
        // command-line error cases break.
        args.insert(args.end(), {"--screenshot", "3:" + shot});
        const ProgramResult result = runProgram("vnplayer", args, dir.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        files[run] = {readFileText(dir / ("saves" + std::to_string(run)) / "system.sav"), readFileText(shot)};
        EXPECT_FALSE(files[run][0].empty());
        EXPECT_FALSE(files[run][1].empty()) << "the screenshot was written";
    }
    EXPECT_EQ(files[0][0], files[1][0]) << "system.sav bit for bit";
    EXPECT_EQ(files[0][1], files[1][1]) << "screenshots bit for bit";
    EXPECT_EQ(flagsOf(dir / "saves0" / "system.sav")[1], 1) << "the story reached SET_FLAG";
}

TEST_F(VnplayerTest, StartupTimeReportsTheFirstFrameAndQuits) {
    std::vector<std::string> args = story("saves", "start");
    args.push_back("--startup-time");
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    long long seconds = 0;
    long micros = -1;
    double processor = -1;
    // sscanf returns 3 only when the seconds, the six-digit microseconds and the processor
    // milliseconds were all parsed from the single stderr line.
    ASSERT_EQ(std::sscanf(result.err.c_str(), "vnplayer: first frame shown at %lld.%6ld, after %lf ms of processor time\n",
                          &seconds, &micros, &processor), 3)
        << result.err;
    EXPECT_GT(seconds, 0);
    EXPECT_GT(processor, 0.0);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    // The run quits after its first frame, long before start.scb's loop ends, yet system.sav is
    // still written and shows flag 1 unset.
    EXPECT_EQ(flagsOf(dir / "saves" / "system.sav")[1], 0) << "the story stopped at its first frame";
}

TEST_F(VnplayerTest, ClickScriptCarriesAWaitingStoryToItsEnd) {
    // One click reveals the page at once, the next one ends it.
    writeFileText(dir / "clicks.txt", "10 move 400 300\n40 click left\n80 click left\n120 click left\n");
    // Each line of the input file starts with a number that places the event, then names the event
    // and its arguments. The mouse moves to the centre of the 800 by 600 picture and then clicks
    // three times, more than the two the page needs.
    std::vector<std::string> args = story("saves", "talk");
    args.insert(args.end(), {"--input", (dir / "clicks.txt").string()});
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(flagsOf(dir / "saves" / "system.sav")[2], 1);

    // Without the click the text waits until the frame limit quits through the quit handler,
    // which still writes system.sav.
    std::vector<std::string> waiting = story("waiting", "talk");
    // A limit of 300 replaces 100000, so this run ends through the frame limit while the page
    // still waits.
    waiting.back() = "300";
    const ProgramResult stopped = runProgram("vnplayer", waiting, dir.path());
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    // Flag 2 is still 0, but a system.sav exists to be read, which shows the quit handler ran.
    EXPECT_EQ(flagsOf(dir / "waiting" / "system.sav")[2], 0);
}

TEST_F(VnplayerTest, ClosingTheWindowAsksThenShutsDown) {
    writeFileText(dir / "close.txt", "30 close\n");
    std::vector<std::string> args = story("saves", "talk");
    args.insert(args.end(), {"--input", (dir / "close.txt").string()});
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The question is printed on stderr, so finding the built-in text there proves the close event
    // went through the question.
    EXPECT_NE(result.err.find("要结束游戏吗？"), std::string::npos) << "the headless run answers the question with yes";
    EXPECT_TRUE(std::filesystem::exists(dir / "saves" / "system.sav")) << "the shutdown sequence ran";
}

TEST_F(VnplayerTest, TheQuitQuestionIsTheStoryDataTranslation) {
    // A "text quit-question" line in story.txt replaces the built-in question; the check after the
    // run makes sure the built-in text is absent.
    const std::string storyText = "text quit-question Quit the game?\n";
    members["story.txt"].assign(storyText.begin(), storyText.end());
    writeDataFolder(dir / "data", members);
    writeFileText(dir / "close.txt", "30 close\n");
    std::vector<std::string> args = story("saves", "talk");
    args.insert(args.end(), {"--input", (dir / "close.txt").string()});
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Quit the game?"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("要结束游戏吗？"), std::string::npos) << result.err;
}

TEST_F(VnplayerTest, SecondCopyOnTheSameSaveFolderExitsAtOnce) {
    // The first copy waits at its text in real time for a few seconds.
    std::vector<std::string> first = story("saves", "talk");
    // Without --virtual-time the first copy runs on the real clock, and the 600-frame limit keeps
    // it alive while the second copy is tried.
    first.erase(std::find(first.begin(), first.end(), "--virtual-time"));
    first.back() = "600";
    // posix_spawn needs a null-terminated char* array, program path first. arg.data() points into
    // the strings of first, which must outlive the spawn.
    std::vector<char*> argv;
    const std::string program = binDir() + "/vnplayer";
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& arg : first) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Wait until the first copy holds the lock (it has created its save folder by then).
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "saves"); ++i) usleep(10000);
    // The loop above polls for at most 200 × 10 ms = 2 s. If the folder never appears it ends
    // silently, and the extra 200 ms is the only further margin before the second copy runs.
    usleep(200000);

    const ProgramResult second = runProgram("vnplayer", story("saves", "talk"), dir.path());
    // 255 with a one-line message is the lock collision. A copy on the differently named folder
    // "other" still runs to 0 while the first copy holds its lock.
    EXPECT_EQ(second.exitCode, 255);
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    EXPECT_NE(second.err.find("another vnplayer is already using the save folder"), std::string::npos) << second.err;
    const ProgramResult other = runProgram("vnplayer", story("other", "start"), dir.path());
    EXPECT_EQ(other.exitCode, 0) << "another save folder does not collide";

    // SIGKILL ends the first copy without its shutdown; waitpid reaps it so no zombie outlives the
    // test.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// SIGTERM (and SIGINT) end a test-mode run as they end a played one: through the close question
// (answered yes headless) and the shutdown, which writes system.sav.
TEST_F(VnplayerTest, TestModeRunEndsOnSigterm) {
    std::vector<std::string> args = story("saves", "talk");
    args.back() = "10000000";  // the page waits for input: the run would go on for hours
    std::vector<char*> argv;
    const std::string program = binDir() + "/vnplayer";
    argv.push_back(const_cast<char*>(program.c_str()));
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // Started once its save folder is there; then a moment for the window and the story.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir / "saves"); ++i) usleep(10000);
    // The loop above polls for up to 500 × 10 ms = 5 s; then one more second passes before SIGTERM
    // is sent.
    usleep(1000000);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs and its pid once it has ended;
    // 300 polls of 100 ms give the 30 s the failure message names.
    for (int i = 0; i < 300 && ended == 0; ++i) {
        ended = waitpid(pid, &status, WNOHANG);
        if (ended == 0) usleep(100000);
    }
    // A child that ignored SIGTERM is killed and reaped before the test fails, so no process is
    // left running.
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "vnplayer went on for 30 s after SIGTERM";
    }
    // WIFEXITED is false for a death by signal, so only a normal exit with status 0 passes.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(dir / "saves" / "system.sav")) << "the shutdown ran";
}

TEST_F(VnplayerTest, DamagedSystemFileIsMovedAside) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> arrange;
        bool folderAside;
    };
    // Each case puts something unreadable where system.sav goes. folderAside says whether the item
    // moved aside is a directory or the garbage file, and it picks a separate save folder for each
    // case.
    const Case cases[] = {
        {"garbage", [](const std::filesystem::path& file) { writeFileText(file, "garbage"); }, false},
        // Reading it fails (EISDIR), as a bad disk would (EIO).
        {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directories(file); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string saves = std::string("saves-") + (c.folderAside ? "folder" : "garbage");
        std::filesystem::create_directories(dir / saves);
        c.arrange(dir / saves / "system.sav");
        // The run must still succeed, name system.sav.damaged on stderr, and leave a fresh
        // system.sav whose flag 1 is set.
        const ProgramResult result = runProgram("vnplayer", story(saves, "start"), dir.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("system.sav.damaged"), std::string::npos) << result.err;
        if (c.folderAside) EXPECT_TRUE(std::filesystem::is_directory(dir / saves / "system.sav.damaged"));
        else EXPECT_EQ(readFileText(dir / saves / "system.sav.damaged"), "garbage");
        EXPECT_EQ(flagsOf(dir / saves / "system.sav")[1], 1) << "a fresh system.sav was written";
    }
}

TEST_F(VnplayerTest, UnwritableSaveFolderIsSaidAtStartAndTheGamePlaysOn) {
    // A regular file named plain stands where a folder is needed, so plain/saves cannot be
    // created. The screenshot at frame 40 proves the story still played.
    writeFileText(dir / "plain", "a file where the save folder's parent should be");
    std::vector<std::string> args = story("plain/saves", "start");
    const std::string shot = (dir / "end.png").string();
    args.insert(args.end(), {"--screenshot", "40:" + shot});
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("cannot be created"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("saving off"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("could not be saved"), std::string::npos) << "said once, at start: " << result.err;
    EXPECT_FALSE(readFileText(shot).empty()) << "the story played";
}

TEST_F(VnplayerTest, LockFileGoesAtTheEndAndOneThatCannotBeMadeIsNamed) {
    const ProgramResult result = runProgram("vnplayer", story("saves", "start"), dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // After a normal end the runtime folder is empty, so the lock file was removed.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "runtime")) << "no lock file is left behind";

    // /dev/null is not a directory, so no path under it can be created. The run must refuse with
    // 255 and a one-line message naming the path. TearDown restores the variable afterwards.
    setenv("XDG_RUNTIME_DIR", "/dev/null/runtime", 1);
    const ProgramResult refused = runProgram("vnplayer", story("saves", "start"), dir.path());
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("cannot create the lock file /dev/null/runtime/"), std::string::npos) << refused.err;
}

TEST_F(VnplayerTest, TestModeOutputsNotWrittenOrNeverReachedFailTheRun) {
    // The story ends by itself long before frame 5000.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--screenshot", "30:" + (dir / "nofolder" / "a.png").string()}, "cannot write"},
        {{"--screenshot", "5000:" + (dir / "late.png").string()}, "no frame 5000 was shown"},
        {{"--audio-capture", (dir / "nofolder" / "sound.wav").string()}, "cannot write"},
    };
    // Each failed test-mode output makes the run exit with 3: a screenshot into a missing folder,
    // a screenshot at a frame never shown, and an audio capture into a missing folder.
    for (const auto& [extra, message] : cases) {
        std::vector<std::string> args = story("saves", "start");
        args.insert(args.end(), extra.begin(), extra.end());
        const ProgramResult result = runProgram("vnplayer", args, dir.path());
        EXPECT_EQ(result.exitCode, 3) << extra[0] << " " << result.err;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

TEST_F(VnplayerTest, StartedSceneShowsTheMousePointer) {
    writeFileText(dir / "mouse.txt", "40 move 400 300\n");
    std::vector<std::string> args = story("saves", "start");
    args.insert(args.end(), {"--input", (dir / "mouse.txt").string(), "--screenshot", "60:" + (dir / "shot.png").string()});
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // In libpng's simplified API, version must be set before begin_read. Setting format to RGB
    // yields three bytes per pixel, and PNG_IMAGE_SIZE then gives the buffer length, 800 × 600 × 3
    // = 1440000 for a full window.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "shot.png").c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(rgb.size(), 800u * 600u * 3u);
    auto pixel = [&](int x, int y) {
        // The byte offset is (y × 800 + x) × 3; for pixel (403, 303) that is (242400 + 403) × 3 =
        // 728409.
        const size_t at = (static_cast<size_t>(y) * 800 + static_cast<size_t>(x)) * 3;
        return std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // The white cursor picture under the mouse, over a darker scene.
    for (int channel : pixel(403, 303)) EXPECT_GE(channel, 250) << "the cursor sprite under the mouse";
    // (420, 320) lies 20 pixels right of and below the mouse, beyond an 8 by 8 cursor picture, on
    // the background whose channels are 40, 90 and 160.
    for (int channel : pixel(420, 320)) EXPECT_LT(channel, 200) << "the scene beside it";
}

TEST_F(VnplayerTest, FatalErrorsNameTheirMemberAndATruncatedArchive) {
    // A picture that is no PNG: the design's text, then the member and its archive.
    auto members = baseStory();
    // These members shadow the fixture's and go to a separate "broken" folder, so the data folder
    // stays intact for the truncation half.
    members["bg01.png"] = std::vector<uint8_t>(64, 'x');
    members["nctr_cursor.png"] = solidPng(8, 8, 255, 255, 255);
    members["start.scb"] = assemble("SHOW_IMAGE 0, \"bg01\", 0, 0\n END_SCRIPT\n");
    writeDataFolder(dir / "broken", members);
    std::vector<std::string> args = story("saves", "start");
    args[1] = (dir / "broken").string();
    const ProgramResult broken = runProgram("vnplayer", args, dir.path());
    // A fatal story error exits with 1, and the message holds the decoder's text followed by the
    // member and its archive.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("Not a PNG file"), std::string::npos) << broken.err;
    EXPECT_NE(broken.err.find("while reading \"bg01.png\" from system.bin"), std::string::npos) << broken.err;

    // system.bin cut short where the start script begins: said so, not taken for a missing script.
    const std::filesystem::path archivePath = dir / "data" / "system.bin";
    std::string bytes = readFileText(archivePath);
    {
        // The archive is opened from memory only to find where start.scb begins: block baseBlock +
        // index, times blockSize. For example, baseBlock 2, index 3 and blockSize 512 would give
        // 2560. The stream closes at the end of the block, before bytes is written back.
        StreamRef file(lmfStreamOpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        lmfARCHIVE* archive = lmfArchiveOpen(file.get());
        ASSERT_NE(archive, nullptr);
        const int32_t index = lmfArchiveFind(archive, "start.scb");
        ASSERT_GE(index, 0);
        // Resizing to that offset keeps every byte before the member and cuts the file exactly
        // where start.scb's data starts.
        bytes.resize(static_cast<size_t>(archive->baseBlock + index) * static_cast<size_t>(archive->blockSize));
        lmfArchiveClose(archive);
    }
    writeFileText(archivePath, bytes);
    const ProgramResult truncated = runProgram("vnplayer", story("saves", "start"), dir.path());
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_NE(truncated.err.find("system.bin is truncated"), std::string::npos) << truncated.err;
}

// Sound is off in a headless run in real time (no output device): it says so once, with the
// reason. A virtual-time run mixes its sound on purpose and says nothing.
TEST_F(VnplayerTest, AHeadlessRunSaysOnceThatSoundIsOff) {
    std::vector<std::string> args = story("saves", "start");
    // Dropping --virtual-time makes this a real-time headless run; the 60-frame limit keeps it
    // short.
    args.erase(std::find(args.begin(), args.end(), "--virtual-time"));
    args.back() = "60";
    const ProgramResult result = runProgram("vnplayer", args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const size_t said = result.err.find("vnplayer: sound is off: ");
    ASSERT_NE(said, std::string::npos) << result.err;
    // said + 12 lies past the start of the first "sound is off" ("vnplayer: " is 10 characters),
    // so only a second occurrence would match.
    EXPECT_EQ(result.err.find("sound is off", said + 12), std::string::npos) << "once: " << result.err;
    EXPECT_NE(result.err.find("headless", said), std::string::npos) << "the reason: " << result.err;
    // This virtual-time run uses its own save folder, so the lock and system.sav of the first run
    // are not shared.
    const ProgramResult testRun = runProgram("vnplayer", story("virtual", "start"), dir.path());
    ASSERT_EQ(testRun.exitCode, 0) << testRun.err;
    EXPECT_EQ(testRun.err.find("sound is off"), std::string::npos) << testRun.err;
}

// A story that dies while its music plays (a missing script): the program ends at once with the
// message and exit status 1, in a virtual-time run and in a real-time one, and the screenshot
// taken before the end is on disk. The timeout kills a run that hangs.
TEST_F(VnplayerTest, AFatalErrorWhileMusicPlaysEndsTheProgramAtOnce) {
    auto members = baseStory();
    members["bg01.png"] = solidPng(800, 600, 40, 90, 160);
    members["nctr_cursor.png"] = solidPng(8, 8, 255, 255, 255);
    // dies.scb starts the music, shows and fades in the background, waits, and then loads a script
    // absent from the archive.
    members["bgm01.ogg"] = encodeOgg(testSignal(4 * 44100, 2, 44100, 7), {});
    members["dies.scb"] = assemble("BGM_PLAY \"bgm01\", 1\n SHOW_IMAGE 0, \"bg01\", 0, 0\n FADE_IN 0, 0, 0, 500\n"
                                   " WAIT 1000\n LOAD_SCRIPT \"missing\"\n END_SCRIPT\n");
    writeDataFolder(dir / "dying", members);
    struct Case {
        const char* label;
        bool virtualTime;
    };
    for (const Case& item : {Case{"virtual time", true}, Case{"real time", false}}) {
        const std::string saves = (dir / (std::string("saves-") + (item.virtualTime ? "v" : "r"))).string();
        const std::string shot = saves + "-shot.png";
        // /usr/bin/timeout with -s KILL 60 sends SIGKILL after 60 s. A hung run then exits with
        // 137 (128 + 9) and fails the expectation instead of blocking the suite.
        std::vector<std::string> args = {"-s", "KILL", "60", binDir() + "/vnplayer", "--data", (dir / "dying").string(),
                                         "--save-dir", saves, "--start", "dies", "--headless", "--frames", "100000"};
        // Only the virtual-time case gets --virtual-time and a screenshot at frame 60; the
        // real-time case checks only the exit status, the message and the lock file.
        if (item.virtualTime) args.insert(args.end(), {"--virtual-time", "--screenshot", "60:" + shot});
        const ProgramResult result = runProgram("/usr/bin/timeout", args, dir.path());
        EXPECT_EQ(result.exitCode, 1) << item.label << " (137: killed by the timeout)\n" << result.err;
        EXPECT_NE(result.err.find("missing.scb"), std::string::npos) << item.label << ": " << result.err;
        if (item.virtualTime) {
            EXPECT_FALSE(readFileText(shot).empty()) << "the screenshot before the end is kept";
        }
        // The runtime folder must be empty after a fatal end too, so the lock file was removed on
        // that path as well.
        EXPECT_TRUE(std::filesystem::is_empty(dir / "runtime")) << item.label << ": the lock file goes with a fatal end too";
    }
}

}  // namespace
