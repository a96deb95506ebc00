// A module that exports Init but no SADXModInfo: modhost must refuse it.
#include "module_api.h"

void MENUVOICE_CDECL Init(const char*, const LoaderServices&) noexcept
{
}
