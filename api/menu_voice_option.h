// Where the module finds the option that switches the menu voice on: the
// file it reads in its folder, and the section and key in that file. Shared
// with the hosts that explain a folder whose clips are not served.
#pragma once

// Appended to the mod folder's path as the module receives it, as Init
// appends it: the backslash is Windows' folder separator.
constexpr const char* configFileSuffix = "\\config.ini";
constexpr const char* menuVoiceSection = "Options";
constexpr const char* menuVoiceKey = "MariaMenuVoice";
