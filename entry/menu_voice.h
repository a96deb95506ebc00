// The menu-voice option and the game files it replaces.
#pragma once

#include "config_document.h"
#include "menu_voice_redirects.h"  // made from tools/menu_clips.tsv

// True when section "Options" holds key "MariaMenuVoice" whose value, read up
// to its first NUL, is "true" with ASCII letters in any case. Section and key
// names match exactly.
bool isMenuVoiceEnabled(const ConfigDocument& document);
