// The loader's one call into the module: read the option, register the clips.
#include "config_file.h"
#include "menu_voice.h"
#include "module_api.h"

#include <array>
#include <exception>
#include <optional>
#include <string>

namespace {

// One replacement path for each row of menuVoiceRedirects, in its order.
using ReplacementPaths = std::array<std::string, menuVoiceRedirects.size()>;

// Everything of Init that allocates, and so everything that can throw: the
// read of config.ini, the option and, when it is on, the six paths.
std::optional<ReplacementPaths> replacementPathsWhenOn(const char* modFolder)
{
    ConfigDocument document;
    loadConfigFile(modFolder, document);
    if (!isMenuVoiceEnabled(document)) {
        return std::nullopt;
    }
    ReplacementPaths paths;
    for (std::size_t row = 0; row < paths.size(); ++row) {
        paths[row] = std::string(modFolder) + menuVoiceRedirects[row].replacementSuffix;
    }
    return paths;
}

// Has the C++ runtime set up this thread's record of exceptions now, while
// memory is plentiful. The MinGW build's runtime allocates it at the
// thread's first throw and aborts the process when that allocation fails:
// the std::bad_alloc of an exhausted heap would end the host's process
// instead of reaching Init's catch.
void prepareToCatch() noexcept
{
    // Kept in a volatile so that the call is made: the runtime declares it
    // free of side effects.
    const volatile int pending = std::uncaught_exceptions();
    static_cast<void>(pending);
}

}  // namespace

void MENUVOICE_CDECL Init(const char* modFolder, const LoaderServices& services) noexcept
{
    prepareToCatch();
    std::optional<ReplacementPaths> paths;
    try {
        paths = replacementPathsWhenOn(modFolder);
    } catch (...) {
        // An allocation failed (nothing else here throws): register nothing,
        // and the game keeps its own voices.
        return;
    }
    if (!paths) {
        return;
    }
    // Nothing here allocates: either all six calls are made or none.
    for (std::size_t row = 0; row < paths->size(); ++row) {
        // Read from the host's table for each call, never kept in a local:
        // the host may change the entry between calls.
        services.redirectGameFile(menuVoiceRedirects[row].gameFile, (*paths)[row].c_str());
    }
}
