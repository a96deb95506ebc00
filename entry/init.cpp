// The loader's one call into the module: read the option, register the clips.
#include "menu_voice.h"
#include "module_api.h"

#include <cstdio>
#include <string>

namespace {

// Fills `document` from "<modFolder>\config.ini"; a file that does not open
// leaves it empty, which reads as every option off.
void loadConfigFile(const char* modFolder, ConfigDocument& document)
{
    const std::string path = std::string(modFolder) + "\\config.ini";
    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return;
    }
    document.loadFrom(stream);
    std::fclose(stream);
}

bool menuVoiceWanted(const char* modFolder)
{
    ConfigDocument document;
    loadConfigFile(modFolder, document);
    return isMenuVoiceEnabled(document);
}

}  // namespace

void MENUVOICE_CDECL Init(const char* modFolder, const LoaderServices& services)
{
    if (!menuVoiceWanted(modFolder)) {
        return;
    }
    for (const MenuVoiceRedirect& redirect : menuVoiceRedirects) {
        const std::string replacement = std::string(modFolder) + redirect.replacementSuffix;
        // Read the entry afresh for every call: the loader may change it.
        services.redirectGameFile(redirect.gameFile, replacement.c_str());
    }
}
