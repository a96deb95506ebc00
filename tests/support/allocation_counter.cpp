// The replaced operator new and delete of the allocation test program.
#include "allocation_counter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

struct Counter {
    std::size_t made = 0;
    std::size_t liveBlocks = 0;
    std::size_t liveBytes = 0;
    std::size_t peakBytes = 0;
    std::size_t failing = never;  // the value of `made` whose allocation throws
};

Counter& counter()
{
    // Allocations start before main, in other files' static objects.
    static Counter state;
    return state;
}

// What each block carries in front of the bytes it hands out: where the
// block that malloc gave starts, and how many bytes were asked for, so that
// delete knows what it frees whether or not the compiler passes the size.
struct Header {
    void* block;
    std::size_t size;
};

void* allocate(std::size_t size, std::size_t alignment)
{
    Counter& state = counter();
    if (state.made++ == state.failing) {
        throw std::bad_alloc();
    }
    void* const block = std::malloc(sizeof(Header) + alignment + size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    // The first aligned address past the header.
    const std::size_t misalignment =
        (reinterpret_cast<std::uintptr_t>(block) + sizeof(Header)) % alignment;
    unsigned char* const bytes =
        static_cast<unsigned char*>(block) + sizeof(Header) + (alignment - misalignment);
    const Header header{block, size};
    std::memcpy(bytes - sizeof header, &header, sizeof header);
    ++state.liveBlocks;
    state.liveBytes += size;
    state.peakBytes = std::max(state.peakBytes, state.liveBytes);
    return bytes;
}

void release(void* pointer) noexcept
{
    if (pointer == nullptr) {
        return;
    }
    Header header{};
    std::memcpy(&header, static_cast<unsigned char*>(pointer) - sizeof(Header), sizeof(Header));
    Counter& state = counter();
    --state.liveBlocks;
    state.liveBytes -= header.size;
    std::free(header.block);
}

// The nothrow forms: null instead of the exception.
void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

constexpr std::size_t defaultAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

std::size_t alignmentOf(std::align_val_t alignment)
{
    return std::max(defaultAlignment, static_cast<std::size_t>(alignment));
}

}  // namespace

namespace allocations {

std::size_t made()
{
    return counter().made;
}

std::size_t liveBlocks()
{
    return counter().liveBlocks;
}

std::size_t liveBytes()
{
    return counter().liveBytes;
}

std::size_t peakBytes()
{
    return counter().peakBytes;
}

void resetPeak()
{
    counter().peakBytes = counter().liveBytes;
}

void failAfter(std::size_t count)
{
    counter().failing = counter().made + count;
}

void stopFailing()
{
    counter().failing = never;
}

}  // namespace allocations

// Every replaceable form, so that nothing reaches the runtime's own: the
// pool and arena resources of the standard library ask for aligned blocks.
void* operator new(std::size_t size)
{
    return allocate(size, defaultAlignment);
}

void* operator new[](std::size_t size)
{
    return allocate(size, defaultAlignment);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignmentOf(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignmentOf(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, defaultAlignment);
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, defaultAlignment);
}

void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, alignmentOf(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept
{
    return allocateOrNull(size, alignmentOf(alignment));
}

void operator delete(void* pointer) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer) noexcept
{
    release(pointer);
}

void operator delete(void* pointer, std::size_t /*size*/) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer, std::size_t /*size*/) noexcept
{
    release(pointer);
}

void operator delete(void* pointer, std::align_val_t /*alignment*/) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer, std::align_val_t /*alignment*/) noexcept
{
    release(pointer);
}

void operator delete(void* pointer, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    release(pointer);
}

void operator delete(void* pointer, const std::nothrow_t& /*tag*/) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer, const std::nothrow_t& /*tag*/) noexcept
{
    release(pointer);
}

void operator delete(void* pointer, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept
{
    release(pointer);
}

void operator delete[](void* pointer, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept
{
    release(pointer);
}
