// The allocation test program replaces operator new and delete: every
// allocation is counted, and one can be made to fail on purpose.
#pragma once

#include <cstddef>

namespace allocations {

// Allocations made since the program started.
std::size_t made();

// Blocks and bytes allocated and not yet freed.
std::size_t liveBlocks();
std::size_t liveBytes();

// The most bytes live at once since the last resetPeak().
std::size_t peakBytes();
void resetPeak();

// The allocation `count` allocations from now throws std::bad_alloc
// (0: the next one). Every other allocation succeeds. One failure at a time.
void failAfter(std::size_t count);
void stopFailing();

}  // namespace allocations
