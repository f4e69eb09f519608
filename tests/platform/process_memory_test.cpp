// The memory figures random play bounds: the live heap follows what is allocated and freed, and the
// resident figures are read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/process_memory.h"

TEST(ProcessMemory, TheHeapFollowsAllocationsAndTheResidentSizesAreRead) {
    constexpr int64_t kBlock = 16 << 20;
    const ProcessMemory before = readProcessMemory();
    auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);  // resident, not only reserved
    const ProcessMemory holding = readProcessMemory();
    block.reset();
    const ProcessMemory after = readProcessMemory();

    EXPECT_GE(holding.heapBytes - before.heapBytes, kBlock);
    EXPECT_LE(after.heapBytes, holding.heapBytes - kBlock);
    EXPECT_GT(holding.residentAnonKb, 0);
    EXPECT_GE(holding.peakResidentKb, holding.residentAnonKb);
    EXPECT_GE(holding.peakResidentKb * 1024, kBlock);
}
