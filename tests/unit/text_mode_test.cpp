// What the C runtime's text mode makes of config.ini, on each platform: the
// stored value as Init's own loadConfigFile reads the file, and Init's
// answer. Windows' runtime turns "\r\n" into "\n", also where the pair
// straddles its 4096-byte read buffer, and ends the file at a Ctrl-Z byte;
// other platforms pass every byte through.
#include "config_document.h"
#include "config_file.h"
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What one platform must make of a file.
struct Reading {
    std::optional<std::string> value;  // of MariaMenuVoice in [Options]; none: missing
    bool on;
};

struct TextModeCase {
    const char* name;
    std::string bytes;
    Reading posix;
    Reading windows;
};

const char* const header = "[Options]\r\n";

// The header, comment lines, then `line` and its "\r\n", placed so that the
// "\r" is byte 4095: the last byte of the runtime's first read, with the
// "\n" in the next one. Then `rest`.
std::string withCrAtByte4095(const std::string& line, const std::string& rest)
{
    constexpr std::size_t crOffset = 4095;
    std::string bytes = header;
    const std::size_t paddingEnd = crOffset - line.size();
    while (paddingEnd - bytes.size() >= 1000 + 3) {
        bytes += ";" + std::string(997, 'p') + "\r\n";
    }
    bytes += ";" + std::string(paddingEnd - bytes.size() - 3, 'p') + "\r\n";
    bytes += line + "\r\n" + rest;
    REQUIRE(bytes.substr(crOffset, 2) == "\r\n");
    return bytes;
}

// Made inside the test case: the helper above checks its own placement.
std::vector<TextModeCase> textModeCases()
{
    return {
        {"CtrlZBeforeOptions",
         "\x1a\n[Options]\nMariaMenuVoice=true\n",
         {"true", true},
         {std::nullopt, false}},
        {"CtrlZBeforeLaterFalse",
         "[Options]\nMariaMenuVoice=true\n\x1a\nMariaMenuVoice=false\n",
         {"false", false},
         {"true", true}},
        // The backslash escapes the byte the runtime delivers after it.
        {"BackslashBeforeCrLf",
         std::string(header) + "MariaMenuVoice=true\\\r\n",
         {"true\r", false},
         {"true\n", false}},
        // Had the pair been lost at the boundary, [Other] would have joined the
        // value and the later false landed in [Options].
        {"CrLfAcrossReadBufferAfterValue",
         withCrAtByte4095("MariaMenuVoice=true", "[Other]\r\nMariaMenuVoice=false\r\n"),
         {"true", true},
         {"true", true}},
        {"CrLfAcrossReadBufferAfterBackslash",
         withCrAtByte4095("MariaMenuVoice=true\\", "[Other]\r\nMariaMenuVoice=true\r\n"),
         {"true\r", false},
         {"true\n", false}},
    };
}

TEST_CASE("TextMode: config.ini reads as the platform's C runtime reads it")
{
    for (const TextModeCase& textModeCase : textModeCases()) {
        SUBCASE(textModeCase.name)
        {
            const Reading& expected = windowsTextMode ? textModeCase.windows : textModeCase.posix;
            const ModFolder mod;
            mod.writeConfig(textModeCase.bytes);

            ConfigDocument document;
            loadConfigFile(mod.modFolder.c_str(), document);
            const ConfigSection* options = document.findSection("Options");
            const std::string* value =
                options == nullptr ? nullptr : options->findValue("MariaMenuVoice");
            if (expected.value) {
                REQUIRE(value != nullptr);
                CHECK(*value == *expected.value);
            } else {
                CHECK(value == nullptr);
            }
            mod.expectAnswer(expected.on);
        }
    }
}

}  // namespace
