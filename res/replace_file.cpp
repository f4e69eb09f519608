// Replacing a file safely: temporary file, fsync, rename, fsync of the folder.
#include "res/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Everything before the last slash: "a/b/c" gives "a/b", a bare name gives "." and "/name" gives
// "/".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names: symbolic links at the last component are followed.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    // At most 40 hops, so a link loop stops at whatever path the last hop reached.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        // Stops at the first path that is not a link, including one that does not exist yet, which
        // open then creates.
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char buffer[PATH_MAX];
        // readlink does not terminate the buffer, so the returned length builds the string.
        const ssize_t length = readlink(current.c_str(), buffer, sizeof buffer - 1);
        if (length <= 0) return current;
        const std::string link(buffer, static_cast<size_t>(length));
        // A relative link target is taken from the link's own folder: "dir/f" pointing to "g"
        // gives "dir/g".
        current = link[0] == '/' ? link : folderOf(current) + "/" + link;
    }
    return current;
}

bool syncFolder(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    // EINVAL counts as synced, as some file systems cannot fsync a folder.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    ::close(descriptor);
    return synced;
}

}  // namespace

ReplacementFile::~ReplacementFile() {
    closeFile();
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool ReplacementFile::open(const std::string& path, std::string& error) {
    // Later steps use the resolved target, so the temporary file sits in the real file's folder
    // and the rename stays on one file system.
    target_ = resolveLinks(path);
    struct stat old {};
    const bool exists = stat(target_.c_str(), &old) == 0;
    // errorNumber_ 0 marks this failure, which has no errno.
    if (exists && !S_ISREG(old.st_mode)) {
        errorNumber_ = 0;
        error = path + ": not a regular file";
        return false;
    }
    // mkostemp replaces the six X characters in place, hence the writable pattern.data().
    std::string pattern = target_ + ".XXXXXX";
    const int descriptor = mkostemp(pattern.data(), O_CLOEXEC);  // O_EXCL: never an existing file or link
    if (descriptor < 0) {
        errorNumber_ = errno;
        error = path + ": " + std::strerror(errno);
        return false;
    }
    temporary_ = pattern;
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is restored at once; a new file gets
        // 0666 minus the umask, as a plain create would.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);
    file_ = fdopen(descriptor, "wb");
    // temporary_ is already set, so the destructor still removes the empty temporary file.
    if (!file_) {
        errorNumber_ = errno;
        error = path + ": " + std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    return true;
}

void ReplacementFile::closeFile() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool ReplacementFile::commit(std::string& error) {
    // Fails when open never succeeded and on a second commit.
    if (temporary_.empty() || committed_) {
        error = target_ + ": nothing to commit";
        return false;
    }
    bool written = true;
    if (file_) {
        // The data must be on disk before the rename, or a crash could leave the target name on a
        // partial file; fclose runs even after a failed flush so the stream is released.
        written = std::fflush(file_) == 0 && std::ferror(file_) == 0 && fsync(fileno(file_)) == 0;
        written = std::fclose(file_) == 0 && written;
        file_ = nullptr;
    } else {
        // The caller closed the stream and wrote the path itself, so the file is reopened only to
        // fsync it.
        const int descriptor = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
        written = descriptor >= 0 && fsync(descriptor) == 0;
        if (descriptor >= 0) ::close(descriptor);
    }
    if (!written) {
        errorNumber_ = errno;
        error = target_ + ": write error: " + std::strerror(errno);
        return false;
    }
    // rename replaces the target in one step: readers see the old file or the new one, never a
    // mix.
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        errorNumber_ = errno;
        error = target_ + ": " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    // Syncing the folder makes the rename itself survive a crash; its result is ignored because
    // the new content is already in place.
    syncFolder(folderOf(target_));
    return true;
}

bool replaceFileContent(const std::string& path, std::span<const uint8_t> bytes, std::string& error, int* errorNumber) {
    ReplacementFile replacement;
    bool done = replacement.open(path, error);
    int number = replacement.errorNumber();
    // Empty content skips fwrite and commits an empty file.
    if (done && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), replacement.file()) != bytes.size()) {
        number = errno;
        error = path + ": write error: " + std::strerror(errno);
        done = false;
    }
    if (done) {
        done = replacement.commit(error);
        number = replacement.errorNumber();
    }
    // number holds the errno of whichever step failed, reported as 0 on success.
    if (errorNumber) *errorNumber = done ? 0 : number;
    return done;
}

namespace {

template <typename Buffer>
FileRead readInto(const std::string& path, Buffer& bytes, std::string& error) {
    // Cleared first so Missing leaves no old content behind.
    bytes.clear();
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return FileRead::Missing;
        error = std::strerror(errno);
        return FileRead::Failed;
    }
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            // An interrupted read is retried instead of failing.
            if (errno == EINTR) continue;
            error = std::strerror(errno);  // EISDIR for a folder, EIO for a bad disk
            ::close(descriptor);
            bytes.clear();
            return FileRead::Failed;
        }
        // Appending 64 KiB chunks serves both containers and needs no size in advance.
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(descriptor);
    return FileRead::Read;
}

}  // namespace

FileRead readFileContent(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    return readInto(path, bytes, error);
}
FileRead readFileContent(const std::string& path, std::string& text, std::string& error) {
    return readInto(path, text, error);
}
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::string error;
    return readFileContent(path, bytes, error) == FileRead::Read;
}
bool readWholeFile(const std::string& path, std::string& text) {
    std::string error;
    return readFileContent(path, text, error) == FileRead::Read;
}
