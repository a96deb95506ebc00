// The loader's one call into the module: read the option, register the clips.
#include "config_file.h"
#include "menu_voice.h"
#include "module_api.h"

#include <string>

namespace {

bool configFileTurnsMenuVoiceOn(const char* modFolder)
{
    ConfigDocument document;
    loadConfigFile(modFolder, document);
    return isMenuVoiceEnabled(document);
}

}  // namespace

void MENUVOICE_CDECL Init(const char* modFolder, const LoaderServices& services) noexcept
{
    if (!configFileTurnsMenuVoiceOn(modFolder)) {
        return;
    }
    for (const MenuVoiceRedirect& redirect : menuVoiceRedirects) {
        const std::string replacement = std::string(modFolder) + redirect.replacementSuffix;
        // The table is the host's: the entry is read afresh for each call, as
        // the module promises its host, and not hoisted into a local.
        services.redirectGameFile(redirect.gameFile, replacement.c_str());
    }
}
