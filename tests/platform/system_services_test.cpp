// The system side of data location: the registry file, mount lookup, the single-instance lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/instance_lock.h"
#include "platform/media_lock.h"
#include "platform/registry.h"
#include "platform/system_location.h"

namespace fs = std::filesystem;

namespace {

// A fresh, empty folder under the temporary directory for each name.
fs::path scratch(const char* name) {
    const fs::path path = fs::temp_directory_path() / (std::string("vn_platform_") + name);
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

TEST(Registry, ParsesKeysAndValuesCaseInsensitively) {
    // Names in brackets start a section, and "name=value" lines belong to the section above them.
    // A line before any section and a line without '=' are skipped, and CR endings are dropped.
    // The last section repeats the first in lower case, so its value replaces the earlier one.
    const RegistryValues values = parseRegistry(
        "; comment\n"
        "orphan=ignored\n"
        "[Software\\Lumenfold\\NocturaDVD版]\r\n"
        "InstallFolder=/games/a b\r\n"
        "CDROM=/media/cdrom/\n"
        "broken line\n"
        "[Other]\n"
        "InstallFolder=/elsewhere\n"
        "[software\\lumenfold\\NocturaDVD版]\n"
        "installfolder=/games/last");
    ASSERT_NE(registryLookup(values, kRegistryKey, "INSTALLFOLDER"), nullptr);
    // Section and value names both match without regard to case.
    EXPECT_EQ(*registryLookup(values, kRegistryKey, "InstallFolder"), "/games/last") << "a later line replaces";
    EXPECT_EQ(*registryLookup(values, kRegistryKey, "CDROM"), "/media/cdrom/");
    EXPECT_EQ(*registryLookup(values, "Other", "InstallFolder"), "/elsewhere");
    // orphan stood before any section, so it belongs to none.
    EXPECT_EQ(registryLookup(values, kRegistryKey, "orphan"), nullptr);
    EXPECT_EQ(registryLookup(values, "Missing", "CDROM"), nullptr);
}

TEST(Registry, FileRoundTripAndKeyCreation) {
    const fs::path folder = scratch("registry");
    const std::string file = (folder / "sub" / "registry").string();
    std::string value;
    // Reading from a file that does not exist yet fails and does not create the file.
    EXPECT_FALSE(registryReadString(file, kRegistryKey, "InstallFolder", value));
    // Creating the key also creates the "sub" folder and the file.
    EXPECT_TRUE(registryCreateKey(file, kRegistryKey));
    EXPECT_TRUE(fs::exists(file)) << "the key is created with its file";
    EXPECT_FALSE(registryReadString(file, kRegistryKey, "InstallFolder", value));
    EXPECT_TRUE(registryWriteString(file, kRegistryKey, "InstallFolder", "/games/noctura"));
    // A differently cased name replaces the value; it does not add a second entry.
    EXPECT_TRUE(registryWriteString(file, kRegistryKey, "installfolder", "/games/second"));
    // A name holding '=' or a value holding a newline is refused, since either would change how
    // the line parses back.
    EXPECT_FALSE(registryWriteString(file, kRegistryKey, "Bad=Name", "x"));
    EXPECT_FALSE(registryWriteString(file, kRegistryKey, "CDROM", "two\nlines"));
    ASSERT_TRUE(registryReadString(file, kRegistryKey, "InstallFolder", value));
    EXPECT_EQ(value, "/games/second");

    SystemLocationServices services;
    // The services read from this file under kRegistryKey only.
    services.setRegistryFile(file);
    ASSERT_TRUE(services.readRegistryString("InstallFolder", value));
    EXPECT_EQ(value, "/games/second");
    EXPECT_FALSE(services.readRegistryString("CDROM", value));
    fs::remove_all(folder);
}

TEST(Registry, DefaultFileFollowsXdgConfigHome) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", "/tmp/vn-config", 1);
    EXPECT_EQ(registryFilePath(), "/tmp/vn-config/vnplayer/registry");
    if (saved) setenv("XDG_CONFIG_HOME", restore.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST(MountInfo, FindsTheBlockDeviceBehindAPath) {
    const std::vector<MountEntry> mounts = parseMountInfo(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 11:0 / /media/my\\040disc ro,nosuid master:2 - iso9660 /dev/sr0 ro\n"
        "31 22 0:40 / /mnt/net rw - nfs4 server:/share rw\n"
        "32 22 0:41 / /media rw - tmpfs tmpfs rw\n"
        "garbage line\n"
        "33 22 0:42 / /over rw - \n");
    ASSERT_EQ(mounts.size(), 4u);
    EXPECT_EQ(mounts[1].mountPoint, "/media/my disc");
    EXPECT_EQ(blockDeviceFor(mounts, "/media/my disc/data.bin"), "/dev/sr0");
    // "/media/my discs" does not lie under "/media/my disc", because a mount point matches only up
    // to a '/' boundary. The tmpfs at /media therefore holds the path, and tmpfs names no device.
    EXPECT_EQ(blockDeviceFor(mounts, "/media/my discs/data.bin"), "") << "tmpfs at /media holds this one";
    EXPECT_EQ(blockDeviceFor(mounts, "/home/user/game/system.bin"), "/dev/sda1");
    EXPECT_EQ(blockDeviceFor(mounts, "/mnt/net/data.bin"), "") << "network shares record nothing";
    // With no mounts at all the answer is an empty device.
    EXPECT_EQ(blockDeviceFor({}, "/x"), "");
}

TEST(MediaLock, NonOpticalDevicesAreFixedMedia) {
    // Neither /dev/null nor a path that does not exist gets locked; both give false.
    EXPECT_FALSE(lockRemovableMedia("/dev/null", true));
    EXPECT_FALSE(lockRemovableMedia("/nonexistent/device", true));
}

TEST(SingleInstance, SecondHolderIsRefused) {
    const fs::path runtime = scratch("runtime");
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    // The lock file is created inside XDG_RUNTIME_DIR, which is pointed at the scratch folder for
    // this test.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_EQ(acquireSingleInstance("Noctura-Lumenfold"), InstanceLock::Acquired);
    // A second acquire in the same process is refused while the first is held.
    EXPECT_EQ(acquireSingleInstance("Noctura-Lumenfold"), InstanceLock::HeldElsewhere);
    const std::string lockFile = (runtime / "Noctura-Lumenfold.lock").string();
    EXPECT_TRUE(fs::exists(lockFile));
    // Another process cannot take it while we hold it, and can once we let go.
    EXPECT_NE(std::system(("flock -n " + lockFile + " true").c_str()), 0);
    releaseSingleInstance();
    EXPECT_FALSE(fs::exists(lockFile)) << "the lock file goes with the lock";
    // flock -n also creates the file, which is the leftover the next acquire reuses.
    EXPECT_EQ(std::system(("flock -n " + lockFile + " true").c_str()), 0);
    EXPECT_EQ(acquireSingleInstance("Noctura-Lumenfold"), InstanceLock::Acquired) << "a lock file left behind is reused";
    releaseSingleInstance();
    EXPECT_TRUE(fs::is_empty(runtime));
    // A folder where no file can be made: a failure that names the file.
    setenv("XDG_RUNTIME_DIR", "/dev/null/runtime", 1);
    std::string error;
    EXPECT_EQ(acquireSingleInstance("Noctura-Lumenfold", &error), InstanceLock::Failed);
    EXPECT_NE(error.find("/dev/null/runtime/Noctura-Lumenfold.lock"), std::string::npos) << error;
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(runtime);
}

}  // namespace
