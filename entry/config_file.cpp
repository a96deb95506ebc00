// Reading the module's config.ini, as Init reads it.
#include "config_file.h"

#include "menu_voice_option.h"

#include <cstdio>
#include <memory>
#include <string>

void loadConfigFile(const char* modFolder, ConfigDocument& document)
{
    const std::string path = std::string(modFolder) + configFileSuffix;
    // Text mode, as players' editors expect of a text file: on Windows the C
    // runtime turns "\r\n" into "\n" and ends the file at a Ctrl-Z byte.
    // Closed however the load ends, an allocation failure included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(std::fopen(path.c_str(), "r"),
                                                                 &std::fclose);
    if (stream != nullptr) {
        document.loadFrom(stream.get());
    }
}
