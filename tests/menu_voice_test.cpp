// Init end to end against a real config.ini: the option's rule, the six
// redirections with their exact strings and order, and the service table
// left untouched whenever the option is off.
#include "entry/menu_voice.h"
#include "entry/module_api.h"
#include "support/platform_support.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

#include <doctest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The order is part of the expectation: each row is compared with the recorded call of the same
// position and paired with the same row of replacementSuffixes, so the two lists must change
// together.
const std::vector<std::string> gameFiles = {
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0019.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0022.WMA",
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0030.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0031.WMA",
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0032.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0033.WMA",
};

// Each starts with a backslash because it is appended directly to the folder as Init received it.
const std::vector<std::string> replacementSuffixes = {
    "\\extra\\menu_maria\\0019.wav", "\\extra\\menu_maria\\0022.wav",
    "\\extra\\menu_maria\\0030.wav", "\\extra\\menu_maria\\0031.wav",
    "\\extra\\menu_maria\\0032.wav", "\\extra\\menu_maria\\0033.wav",
};

// Looks at the whole record, not just the latest Init, so it holds only if the record was empty
// before a single Init ran.
void expectSixRedirects(const std::string& modFolder)
{
    const std::vector<RecordedRedirect>& redirects = recordedRedirects();
    // REQUIRE ends the test case on failure, which keeps the indexing below within the list.
    REQUIRE(redirects.size() == 6u);
    for (std::size_t row = 0; row < 6; ++row) {
        INFO("row " << row + 1);
        CHECK(redirects[row].gameFile == gameFiles[row]);
        CHECK(redirects[row].replacementFile == modFolder + replacementSuffixes[row]);
    }
}

struct OptionCase {
    // Tells the subcases apart for doctest, so it must be unique in the table.
    const char* name;
    const char* config;
    bool on;
};

const std::vector<OptionCase> optionCases = {
    {"LowerCase", "[Options]\nMariaMenuVoice=true\n", true},
    {"UpperCase", "[Options]\nMariaMenuVoice=TRUE\n", true},
    {"MixedCase", "[Options]\nMariaMenuVoice=True\n", true},
    {"OddCase", "[Options]\nMariaMenuVoice=tRuE", true},
    {"CrLfLineEnd", "[Options]\r\nMariaMenuVoice=True\r\n", true},
    {"CommentRightAfterValue", "[Options]\nMariaMenuVoice=true;on\n", true},
    {"EscapedLetter", "[Options]\nMariaMenuVoice=tr\\ue\n", true},
    {"LaterLineWins", "[Options]\nMariaMenuVoice=false\nMariaMenuVoice=true\n", true},
    {"SectionReopened", "[Options]\nx=1\n[Other]\n[Options]\nMariaMenuVoice=true\n", true},
    {"OtherSectionsIgnored", "[Other]\nMariaMenuVoice=false\n[Options]\nMariaMenuVoice=true\n",
     true},
    {"LaterFalseWins", "[Options]\nMariaMenuVoice=true\nMariaMenuVoice=false\n", false},
    {"SpacesAroundEquals", "[Options]\nMariaMenuVoice = true\n", false},
    {"SpaceBeforeComment", "[Options]\nMariaMenuVoice=true ; note\n", false},
    {"LeadingSpaceInValue", "[Options]\nMariaMenuVoice= true\n", false},
    {"One", "[Options]\nMariaMenuVoice=1\n", false},
    {"Yes", "[Options]\nMariaMenuVoice=yes\n", false},
    {"EmptyValue", "[Options]\nMariaMenuVoice=\n", false},
    {"BareKey", "[Options]\nMariaMenuVoice\n", false},
    {"Prefix", "[Options]\nMariaMenuVoice=tru\n", false},
    {"Longer", "[Options]\nMariaMenuVoice=truee\n", false},
    {"BeforeAnyHeader", "MariaMenuVoice=true\n", false},
    {"LowerCaseSection", "[options]\nMariaMenuVoice=true\n", false},
    {"LowerCaseKey", "[Options]\nmariamenuvoice=true\n", false},
    {"KeyInOtherSection", "[Options]\n[Other]\nMariaMenuVoice=true\n", false},
    {"EmptyFile", "", false},
};

TEST_CASE("MenuVoiceOption: the option decides the redirections")
{
    for (const OptionCase& optionCase : optionCases) {
        // doctest runs the test case again for each subcase and enters one per run, so each row
        // gets its own folder and its own Init.
        SUBCASE(optionCase.name)
        {
            const TempFolder temp;
            const std::string modFolder = temp.path() + "/mod";
            writeModFile(modFolder, "\\config.ini", optionCase.config);

            if (optionCase.on) {
                const LoaderServices services = recordingServices();
                Init(modFolder.c_str(), services);
                expectSixRedirects(modFolder);
            } else {
                // Off must not even read the table: reading this one crashes.
                const FaultingServices services;
                Init(modFolder.c_str(), services.table());
            }
        }
    }
}

TEST_CASE("MenuVoice: no config file leaves the table unread")
{
    const TempFolder temp;
    const FaultingServices services;
    Init((temp.path() + "/mod").c_str(), services.table());
    // The first folder was not created; this one exists but holds no config.ini.
    Init(temp.path().c_str(), services.table());
}

TEST_CASE("MenuVoice: the value is read up to its first NUL")
{
    // The lengths are passed explicitly because a string built from the bare literal would stop at
    // the NUL. "true\0no" counts as "true"; "tru\0e" counts as "tru" and stays off, where merely
    // dropping the NUL would turn it on.
    ConfigDocument document;
    document.sectionFor("Options").valueFor("MariaMenuVoice") = std::string("true\0no", 7);
    CHECK(isMenuVoiceEnabled(document));
    document.sectionFor("Options").valueFor("MariaMenuVoice") = std::string("tru\0e", 5);
    CHECK_FALSE(isMenuVoiceEnabled(document));
    CHECK_FALSE(isMenuVoiceEnabled(ConfigDocument()));
}

TEST_CASE("MenuVoice: only ASCII letters fold case")
{
    ConfigDocument document;
    // 0xD4 is not a letter to fold, whatever a locale makes of it.
    document.sectionFor("Options").valueFor("MariaMenuVoice") = "\xd4rue";
    // 0xD4 is 'T' (0x54) with the high bit set, so folding that ignored that bit would accept it.
    CHECK_FALSE(isMenuVoiceEnabled(document));
}

struct FolderCase {
    const char* name;
    const char* modFolder;
};

// Relative, trailing-backslash and empty folders are used byte for byte.
const FolderCase folderCases[] = {
    {"Relative", "mods\\Voice"},
    {"TrailingBackslash", "mods\\Voice\\"},
    {"ForwardSlash", "mods/Voice"},
    {"Empty", ""},
};

// No separator is added, dropped or converted: "mods\Voice\" must give
// "mods\Voice\\extra\menu_maria\0019.wav" with both backslashes, and the empty folder gives
// "\extra\menu_maria\0019.wav".
TEST_CASE("ModFolderPath: the folder is used unchanged")
{
    for (const FolderCase& folderCase : folderCases) {
        SUBCASE(folderCase.name)
        {
            const TempFolder temp;
            const std::filesystem::path previous = std::filesystem::current_path();
            // Relative folders resolve against the current directory, so this keeps their files
            // inside temp.
            std::filesystem::current_path(temp.path());
            const std::string modFolder = folderCase.modFolder;
            writeModFile(modFolder, "\\config.ini", "[Options]\nMariaMenuVoice=True\n");

            const LoaderServices services = recordingServices();
            Init(modFolder.c_str(), services);
            // An empty folder wrote beside temp.
            std::remove((modFolder + "\\config.ini").c_str());
            // Restored before the checks, because a failing REQUIRE throws and would leave later
            // tests in the wrong directory.
            std::filesystem::current_path(previous);
            expectSixRedirects(modFolder);
        }
    }
}

// Shared through a static because the callback receives only the two file names and has no other
// way to reach the table.
LoaderServices*& tableToChange()
{
    static LoaderServices* table = nullptr;
    return table;
}

// Runs in the middle of Init: it records the first call, then swaps the entry in the very table
// that Init is reading.
void MENUVOICE_CDECL recordThenChangeEntry(const char* gameFile, const char* replacementFile)
{
    recordAsA(gameFile, replacementFile);
    tableToChange()->redirectGameFile = &recordAsB;
}

TEST_CASE("MenuVoice: reads the entry afresh for each call")
{
    const TempFolder temp;
    const std::string modFolder = temp.path() + "/mod";
    writeModFile(modFolder, "\\config.ini", "[Options]\nMariaMenuVoice=true\n");
    // Not const, unlike in the other tests, because the callback writes to it during Init.
    LoaderServices services = recordingServices();
    services.redirectGameFile = &recordThenChangeEntry;
    tableToChange() = &services;

    Init(modFolder.c_str(), services);
    // The pointer refers to a local table, so it is cleared before a failing check can leave the
    // test.
    tableToChange() = nullptr;
    expectSixRedirects(modFolder);
    std::string recorders;
    for (const RecordedRedirect& redirect : recordedRedirects()) {
        recorders += redirect.recorder;
    }
    // The first call goes through the original entry and the other five through the swapped one.
    // An entry read once and kept would give "AAAAAA".
    CHECK(recorders == "ABBBBB");
}

TEST_CASE("MenuVoice: calls the entry at byte offset 72")
{
    const TempFolder temp;
    const std::string modFolder = temp.path() + "/mod";
    writeModFile(modFolder, "\\config.ini", "[Options]\nMariaMenuVoice=true\n");
    // The returned table is not used; the call matters only for what it does to the recorder.
    recordingServices();
    // Laid out by bytes, not through the struct: garbage everywhere else.
    alignas(LoaderServices) unsigned char table[sizeof(LoaderServices)];
    // Any pointer read from another offset is then made up of 0xCC bytes instead of a usable
    // function.
    std::memset(table, 0xCC, sizeof table);
    const RedirectGameFileFn entry = &recordAsA;
    std::memcpy(table + 72, &entry, sizeof entry);

    Init(modFolder.c_str(), *reinterpret_cast<const LoaderServices*>(table));
    expectSixRedirects(modFolder);
}

TEST_CASE("MenuVoice: a second Init registers again")
{
    const TempFolder temp;
    const std::string modFolder = temp.path() + "/mod";
    writeModFile(modFolder, "\\config.ini", "[Options]\nMariaMenuVoice=true\n");
    const LoaderServices services = recordingServices();
    Init(modFolder.c_str(), services);
    Init(modFolder.c_str(), services);
    // Six from each call: Init must not remember that it has already run.
    CHECK(recordedRedirects().size() == 12u);
}

TEST_CASE("ModInfo: is 24, then nine zero words")
{
    // The initializer zeroes the other 39 bytes. Comparing bytes expects 24 in the first one, as a
    // little-endian word stores it, and the size check comes first so that memcmp stays within the
    // object.
    const unsigned char expected[40] = {24};
    REQUIRE(sizeof SADXModInfo == 40u);
    CHECK(std::memcmp(&SADXModInfo, expected, sizeof expected) == 0);
}

}  // namespace
