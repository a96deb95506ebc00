// Paths of the mod's own files: the folder the host gave, then a suffix.
#pragma once

#include <cstring>
#include <string>

// `modFolder` followed by `suffix` ("\config.ini", say), byte for byte: no
// separator added, removed or doubled. One allocation, of the exact size.
inline std::string modFilePath(const char* modFolder, const char* suffix)
{
    const std::size_t folderLength = std::strlen(modFolder);
    const std::size_t suffixLength = std::strlen(suffix);
    std::string path;
    path.reserve(folderLength + suffixLength);
    path.append(modFolder, folderLength).append(suffix, suffixLength);
    return path;
}
