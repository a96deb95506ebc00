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
        // Keep this read of the entry inside the loop: the loader may change
        // the entry between calls, so do not hoist it into a local.
        services.redirectGameFile(redirect.gameFile, replacement.c_str());
    }
}
