// The process's memory figures, from the allocator and /proc/self/status.
#include "platform/process_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VN_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VN_SANITIZER_HEAP 1
#endif
#endif

#ifdef VN_SANITIZER_HEAP
// The sanitizer runtime replaces malloc, whose statistics then read zero; it keeps its own count.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// A "Name:   123 kB" line of /proc/self/status, in kB; 0 when missing.
int64_t statusKb(const std::string& status, const char* field) {
    const size_t at = status.find(field);
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + std::strlen(field));
}

}  // namespace

ProcessMemory readProcessMemory() {
    ProcessMemory memory;
#ifdef VN_SANITIZER_HEAP
    memory.heapBytes = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    memory.heapBytes = static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
    std::ifstream file("/proc/self/status");
    const std::string status((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    memory.residentAnonKb = statusKb(status, "\nRssAnon:");
    memory.peakResidentKb = statusKb(status, "\nVmHWM:");
    return memory;
}
