// modhost's service table: one recording slot, the rest guards against misuse.
#include "service_table.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

void MENUVOICE_CDECL recordRedirection(const char* gameFile, const char* replacementFile)
{
    // Copies both: the module frees its replacement string after the call.
    recordedRedirections().push_back({gameFile, replacementFile});
}

// cdecl leaves the arguments to the caller, so a slot may ignore whatever the
// module passed.
template <std::size_t Slot> void MENUVOICE_CDECL reportUnsupportedService()
{
    std::fprintf(stderr,
                 "modhost: the module called service slot %u (byte offset %u), which this "
                 "host does not offer\n",
                 static_cast<unsigned>(Slot),
                 static_cast<unsigned>(Slot * sizeof(LoaderServiceSlot)));
    std::exit(unsupportedServiceExitCode);
}

template <std::size_t... Slots> LoaderServices makeTable(std::index_sequence<Slots...>)
{
    return LoaderServices{{&reportUnsupportedService<Slots>...}, &recordRedirection};
}

}  // namespace

LoaderServices makeServiceTable()
{
    constexpr std::size_t precedingSlots =
        sizeof(LoaderServices::precedingSlots) / sizeof(LoaderServiceSlot);
    return makeTable(std::make_index_sequence<precedingSlots>());
}

RedirectionList& recordedRedirections()
{
    // The service carries no context pointer, so what it records has to live
    // at file scope.
    static RedirectionList redirections;
    return redirections;
}
