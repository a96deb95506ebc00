// Reading the module's config.ini, as Init reads it.
#include "config_file.h"

#include <cstdio>
#include <string>

void loadConfigFile(const char* modFolder, ConfigDocument& document)
{
    const std::string path = std::string(modFolder) + "\\config.ini";
    // Text mode, as players' editors expect of a text file: on Windows the C
    // runtime turns "\r\n" into "\n" and ends the file at a Ctrl-Z byte.
    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return;
    }
    document.loadFrom(stream);
    std::fclose(stream);
}
