// The menu-voice option and the game files it replaces.
#pragma once

#include "config_document.h"

#include <array>

// One game file and the suffix that, appended to the mod folder path, names
// the file the loader serves instead.
struct MenuVoiceRedirect {
    const char* gameFile;
    const char* replacementSuffix;
};

// ORDER: registration order. Clips 0020, 0021 and 0023 to 0029 are not
// replaced.
constexpr std::array<MenuVoiceRedirect, 6> menuVoiceRedirects = {{
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0019.WMA", "\\extra\\menu_maria\\0019.wav"},
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0022.WMA", "\\extra\\menu_maria\\0022.wav"},
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0030.WMA", "\\extra\\menu_maria\\0030.wav"},
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0031.WMA", "\\extra\\menu_maria\\0031.wav"},
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0032.WMA", "\\extra\\menu_maria\\0032.wav"},
    {"SYSTEM\\SoundData\\VOICE_JP\\WMA\\0033.WMA", "\\extra\\menu_maria\\0033.wav"},
}};

// True when section "Options" holds key "MariaMenuVoice" whose value, read up
// to its first NUL, is "true" with ASCII letters in any case. Section and key
// names match exactly.
bool isMenuVoiceEnabled(const ConfigDocument& document);
