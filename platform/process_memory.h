// What the process holds in memory: the figures random play bounds and reports.
#pragma once

#include <cstdint>

struct ProcessMemory {
    // Bytes allocated and not yet freed, by the allocator's own count (the sanitizer's in sanitizer
    // builds). Unlike the resident size it does not move with pages the allocator keeps or returns.
    int64_t heapBytes = 0;
    int64_t residentAnonKb = 0;  // private resident memory
    int64_t peakResidentKb = 0;  // the resident size's high-water mark
};

// Hands the heap's free pages back to the system first, so that the resident figure is what the
// heap still uses. Zero fields where the system does not tell.
ProcessMemory readProcessMemory();
