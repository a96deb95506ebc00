// Init end to end against a real config.ini: the option's rule, the six
// redirections with their exact strings and order, the service table left
// untouched whenever the option is off, and the file closed again.
#include "menu_voice.h"
#include "module_api.h"
#include "service_table.h"
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// 256 KB of random bytes, repeatable, without 0x1A, which Windows' text mode
// reads as the end of the file.
std::string binaryGarbage()
{
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string garbage;
    while (garbage.size() < std::size_t{256} * 1024) {
        const char next = static_cast<char>(byte(random));
        if (next != '\x1a') {
            garbage += next;
        }
    }
    return garbage;
}

const std::string garbage = binaryGarbage();

struct OptionCase {
    const char* name;
    std::string config;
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
    {"NulBytesAroundTheOption", "\0\0\n[Options]\nMariaMenuVoice=true\0 junk\n"s, true},
    {"BinaryGarbageThenOption", garbage + "\n" + optionOn, true},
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
    // The backslash ends the chunk's bytes, so it stays a backslash: had it
    // escaped the NUL, the value would read as "true".
    {"BackslashBeforeNul", "[Options]\nMariaMenuVoice=true\\\0\n"s, false},
    // An editor's UTF-8 byte-order mark is three ordinary bytes: the header
    // line no longer starts with "[".
    {"ByteOrderMarkBeforeHeader", "\xef\xbb\xbf[Options]\nMariaMenuVoice=true\n", false},
    {"BeforeAnyHeader", "MariaMenuVoice=true\n", false},
    {"LowerCaseSection", "[options]\nMariaMenuVoice=true\n", false},
    {"LowerCaseKey", "[Options]\nmariamenuvoice=true\n", false},
    {"KeyInOtherSection", "[Options]\n[Other]\nMariaMenuVoice=true\n", false},
    {"NulInsideHeader", "[Opt\0ions]\nMariaMenuVoice=true\n"s, false},
    {"OnlyNulBytes", std::string(4096, '\0'), false},
    {"BinaryGarbage", garbage, false},
    {"EmptyFile", "", false},
};

TEST_CASE("MenuVoiceOption: the option decides the redirections")
{
    for (const OptionCase& optionCase : optionCases) {
        SUBCASE(optionCase.name)
        {
            const ModFolder mod;
            mod.writeConfig(optionCase.config);
            mod.expectAnswer(optionCase.on);
        }
    }
}

// The config.ini that ships with the mod, as is and after an editor has
// saved it with a UTF-8 byte-order mark: its first line is a comment, so the
// mark lands there and the option still reads on.
TEST_CASE("ShippedConfig: turns the option on, as shipped and with a byte-order mark added")
{
    std::ifstream shipped(MENUVOICE_SHIPPED_CONFIG, std::ios::binary);
    INFO(MENUVOICE_SHIPPED_CONFIG);
    REQUIRE(shipped);
    const std::string bytes{std::istreambuf_iterator<char>(shipped),
                            std::istreambuf_iterator<char>()};
    for (const bool byteOrderMarkAdded : {false, true}) {
        SUBCASE(byteOrderMarkAdded ? "ByteOrderMarkAdded" : "AsShipped")
        {
            const ModFolder mod;
            mod.writeConfig(byteOrderMarkAdded ? "\xef\xbb\xbf" + bytes : bytes);
            mod.expectOn();
        }
    }
}

TEST_CASE_FIXTURE(ModFolder, "ConfigFile: is closed when Init returns")
{
    writeConfig(optionOn);
    expectOn();
    CHECK_FALSE(fileIsHeldOpen(configPath()));
}

TEST_CASE("MenuVoice: no config file leaves the table unread")
{
    const TempFolder temp;
    initWithUnreadableTable(temp.path() + "/mod");
    initWithUnreadableTable(temp.path());
}

// The stored value decides alone, read up to its first NUL. The reader
// never stores a NUL, so these values are set by hand.
struct ValueCase {
    const char* name;
    std::string value;
    bool on;
};

const std::vector<ValueCase> valueCases = {
    {"ReadUpToFirstNul", "true\0no"s, true},
    {"NulInsideTrue", "tru\0e"s, false},
    // 0xD4 is "T" with bit 7 set: a fold that ignored the high bit would
    // read it as on.
    {"HighBitSetOnT", "\xd4rue", false},
};

TEST_CASE("MenuVoiceValue: the stored value decides the option")
{
    for (const ValueCase& valueCase : valueCases) {
        SUBCASE(valueCase.name)
        {
            ConfigDocument document;
            document.sectionFor("Options").valueFor("MariaMenuVoice") = valueCase.value;
            CHECK(isMenuVoiceEnabled(document) == valueCase.on);
        }
    }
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

// Works in `folder` while it lives, and returns to the previous working
// folder however the test case ends.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

TEST_CASE("ModFolderPath: the folder is used unchanged")
{
    for (const FolderCase& folderCase : folderCases) {
        SUBCASE(folderCase.name)
        {
            const TempFolder temp;
            const WorkingFolder working(temp.path());
            const std::string modFolder = folderCase.modFolder;
            writeModFile(modFolder, "\\config.ini", optionOn);
            const RedirectionList& recorded = initRecording(modFolder);
            // An empty folder wrote "\config.ini": on Windows, at the root of
            // the drive, beside temp.
            std::remove((modFolder + "\\config.ini").c_str());
            expectSixRedirections(recorded, modFolder);
        }
    }
}

// Ways for a loader to hand Init its table, each with the option on, and
// how many times the six redirections must then be recorded.
struct TableCase {
    const char* name;
    void (*callInit)(const std::string& modFolder);
    std::size_t rounds;
};

void initTwice(const std::string& modFolder)
{
    const LoaderServices services = makeServiceTable();
    Init(modFolder.c_str(), services);
    Init(modFolder.c_str(), services);
}

void initWithTableLaidOutByBytes(const std::string& modFolder)
{
    // Garbage everywhere but the entry at byte offset 72.
    alignas(LoaderServices) unsigned char table[sizeof(LoaderServices)];
    std::memset(table, 0xCC, sizeof table);
    const RedirectGameFileFn entry = makeServiceTable().redirectGameFile;
    std::memcpy(table + 72, &entry, sizeof entry);
    Init(modFolder.c_str(), *reinterpret_cast<const LoaderServices*>(table));
}

// A table whose first entry swaps in the host's after its first call.
struct EntrySwap {
    LoaderServices table;
    int calls;
};

EntrySwap& entrySwap()
{
    // The service has no context pointer: what it needs lives at file scope.
    static EntrySwap swap = {};
    return swap;
}

void MENUVOICE_CDECL swapInHostEntry(const char* gameFile, const char* replacementFile)
{
    EntrySwap& swap = entrySwap();
    ++swap.calls;
    const RedirectGameFileFn hostEntry = makeServiceTable().redirectGameFile;
    swap.table.redirectGameFile = hostEntry;
    hostEntry(gameFile, replacementFile);
}

void initWithEntrySwappedAfterFirstCall(const std::string& modFolder)
{
    EntrySwap& swap = entrySwap();
    swap.table = makeServiceTable();
    swap.table.redirectGameFile = &swapInHostEntry;
    swap.calls = 0;
    Init(modFolder.c_str(), swap.table);
    // A module that read the entry once would have called this one six times.
    CHECK(swap.calls == 1);
}

const std::vector<TableCase> tableCases = {
    {"SecondInitRegistersAgain", &initTwice, 2},
    {"CallsTheEntryAtByteOffset72", &initWithTableLaidOutByBytes, 1},
    {"ReadsEntryAfreshForEachCall", &initWithEntrySwappedAfterFirstCall, 1},
};

TEST_CASE("ServiceTable: gets the six redirections")
{
    for (const TableCase& tableCase : tableCases) {
        SUBCASE(tableCase.name)
        {
            const ModFolder mod;
            mod.writeConfig(optionOn);
            recordedRedirections().clear();
            tableCase.callInit(mod.modFolder);
            expectSixRedirections(recordedRedirections(), mod.modFolder, tableCase.rounds);
        }
    }
}

}  // namespace
