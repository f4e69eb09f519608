// patchrun: loads the Lumenfold_patch shared object and applies one patch with it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kLibraryFile = "Lumenfold_patch.so";
constexpr const char* kExportName = "Lumenfold_patch";

using PatchExport = int32_t (*)(const char* archivePath, const char* filePath);

#ifndef VN_PATCH_LIBRARY_RELATIVE
#define VN_PATCH_LIBRARY_RELATIVE "../lib/vnplayer"
#endif

// The library beside this program first (a build tree), then in the installed tree's private
// library folder, then on the dynamic loader's search path.
void* loadPatchLibrary() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const std::filesystem::path& folder : {self.parent_path(), self.parent_path() / VN_PATCH_LIBRARY_RELATIVE}) {
            const std::string path = (folder / kLibraryFile).lexically_normal().string();
            if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
        }
    }
    return dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
    void* library = loadPatchLibrary();
    if (!library) return -1;
    const auto patch = reinterpret_cast<PatchExport>(dlsym(library, kExportName));
    if (!patch) {
        dlclose(library);
        return -1;
    }
    std::printf("loading Lumenfold_patch ...\n");
    std::fflush(stdout);
    const int32_t result = patch(argc > 1 ? argv[1] : nullptr, argc > 2 ? argv[2] : nullptr);
    dlclose(library);
    std::printf("patching over ...\n");
    if (result != 0) std::printf("patch return %d\n", result);
    // A failed patch is a failed run.
    return result != 0 ? 1 : 0;
}
