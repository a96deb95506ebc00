// Deciding the menu-voice option from a loaded configuration.
#include "menu_voice.h"

#include "menu_voice_option.h"

namespace {

char foldAsciiCase(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Compares two NUL-terminated strings, folding only A to Z onto a to z, so
// that no locale can change the answer.
bool equalsIgnoringAsciiCase(const char* left, const char* right)
{
    for (; *left != '\0' && *right != '\0'; ++left, ++right) {
        if (foldAsciiCase(*left) != foldAsciiCase(*right)) {
            return false;
        }
    }
    return *left == *right;
}

}  // namespace

bool isMenuVoiceEnabled(const ConfigDocument& document)
{
    const ConfigSection* options = document.findSection(menuVoiceSection);
    if (options == nullptr) {
        return false;
    }
    const std::string* value = options->findValue(menuVoiceKey);
    return value != nullptr && equalsIgnoringAsciiCase(value->c_str(), "true");
}
