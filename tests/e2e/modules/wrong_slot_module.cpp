// A module whose Init calls a service other than redirectGameFile: modhost
// must report the call and stop.
#include "module_api.h"

ModInfo SADXModInfo = {{24}};

void MENUVOICE_CDECL Init(const char*, const LoaderServices& services) noexcept
{
    services.precedingSlots[1]();
}
