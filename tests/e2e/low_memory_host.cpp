// A loader with almost no memory to spare, for the 32-bit Windows build:
// loads MODULE, then, given HEADROOM_MB, reserves all of the process's free
// address space but that many megabytes, so that the heap cannot grow past
// them; calls the module's Init on MODFOLDER with modhost's service table
// and prints how many redirections it registered. That the process lives to
// print it is the point.
// Usage: low_memory_host MODULE MODFOLDER [HEADROOM_MB]
#include "platform.h"
#include "service_table.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Reserves all the address space that VirtualAlloc would hand out, except
// `headroom` bytes in one piece, largest pieces first. (A walk over the
// regions that VirtualQuery calls free would miss most: Wine shows the
// space it keeps for later allocations as reserved.) The reservations last
// until the process ends.
bool reserveAllBut(std::size_t headroom)
{
    void* const spared = VirtualAlloc(nullptr, headroom, MEM_RESERVE, PAGE_NOACCESS);
    if (spared == nullptr) {
        return false;
    }
    constexpr std::size_t granularity = std::size_t{64} * 1024;  // of VirtualAlloc's reservations
    for (std::size_t piece = std::size_t{1} << 30; piece >= granularity; piece /= 2) {
        while (VirtualAlloc(nullptr, piece, MEM_RESERVE, PAGE_NOACCESS) != nullptr) {
        }
    }
    return VirtualFree(spared, 0, MEM_RELEASE) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: low_memory_host MODULE MODFOLDER [HEADROOM_MB]\n");
        return 2;
    }
    const InitFn init = loadInit(argv[1]);
    if (init == nullptr) {
        return 2;
    }
    const LoaderServices services = makeServiceTable();
    recordedRedirections().reserve(6);  // what the module registers fits
    if (argc == 4 && !reserveAllBut(std::strtoul(argv[3], nullptr, 10) * 1024 * 1024)) {
        std::fprintf(stderr, "low_memory_host: cannot reserve the address space\n");
        return 2;
    }
    init(argv[2], services);
    std::printf("redirections: %u\n", static_cast<unsigned>(recordedRedirections().size()));
    return 0;
}
