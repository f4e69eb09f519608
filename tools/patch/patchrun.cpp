// patchrun: loads the Lumenfold_patch shared object and applies one patch with it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/tool_command_line.h"

namespace {

constexpr const char* kLibraryFile = "Lumenfold_patch.so";
constexpr const char* kExportName = "Lumenfold_patch";

constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: patchrun ARCHIVE.bin FILE\n";

constexpr const char* kHelp =
    "usage: patchrun ARCHIVE.bin FILE\n"
    "\n"
    "Replaces the member of ARCHIVE.bin that FILE's name stands for (bg01.png for the key pngbg01,\n"
    "a leading X for *) in place, through the patch library Lumenfold_patch.so: the new data is\n"
    "appended to the archive and the directory entry re-pointed.\n"
    "\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 on success; 1 when the patch failed (its code is printed); 2 for an unknown\n"
    "option; 255 when the library cannot be loaded.\n";

using PatchExport = int32_t (*)(const char* archivePath, const char* filePath);

#ifndef VN_PATCH_LIBRARY_RELATIVE
#define VN_PATCH_LIBRARY_RELATIVE "../lib/vnplayer"
#endif

// The library beside this program first (a build tree), then in the installed tree's private
// library folder, then on the dynamic loader's search path. When none loads, problem says why:
// the loader's complaint about a copy that exists but cannot be loaded, else that none was found.
void* loadPatchLibrary(std::string& problem) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const std::filesystem::path& folder : {self.parent_path(), self.parent_path() / VN_PATCH_LIBRARY_RELATIVE}) {
            const std::string path = (folder / kLibraryFile).lexically_normal().string();
            if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
            const char* complaint = dlerror();
            if (problem.empty() && complaint && std::filesystem::exists(path, error)) problem = complaint;
        }
    }
    if (void* library = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL)) return library;
    if (problem.empty())
        problem = std::string(kLibraryFile) + " is neither beside patchrun, nor in " + VN_PATCH_LIBRARY_RELATIVE +
                  " beside it, nor on the loader's search path";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (toolcli::answerEarlyRequest(argc, argv, "patchrun", kHelp)) return 0;
    for (int i = 1; i < argc; ++i) {
        if (toolcli::looksLikeOption(argv[i])) {
            toolcli::refuse("patchrun", "unknown option", argv[i], kUsage);
            return kExitUsage;
        }
    }
    std::string problem;
    void* library = loadPatchLibrary(problem);
    if (!library) {
        std::fprintf(stderr, "patchrun: cannot load the patch library: %s\n", problem.c_str());
        return -1;
    }
    const auto patch = reinterpret_cast<PatchExport>(dlsym(library, kExportName));
    if (!patch) {
        std::fprintf(stderr, "patchrun: the patch library has no export %s\n", kExportName);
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
