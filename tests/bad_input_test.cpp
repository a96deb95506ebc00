// Hostile config.ini files: each reads as the format says, without a crash,
// and a huge one in bounded memory.
#include "entry/module_api.h"
#include "support/platform_support.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

#include <doctest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

const char* const optionOn = "[Options]\nMariaMenuVoice=true\n";

struct BadConfig {
    std::string configPath() const { return modFolder + "\\config.ini"; }

    // Init with a table that crashes when read: the option must be off.
    void expectOff() const
    {
        const FaultingServices services;
        Init(modFolder.c_str(), services.table());
    }

    void expectOn() const
    {
        const LoaderServices services = recordingServices();
        Init(modFolder.c_str(), services);
        CHECK(recordedRedirects().size() == 6u);
    }

    TempFolder temp;
    std::string modFolder = temp.path() + "/mod";
};

TEST_CASE_FIXTURE(BadConfig, "BadConfig: a directory instead of a file")
{
    std::filesystem::create_directories(modFolder);
    std::filesystem::create_directories(configPath());
    expectOff();
}

TEST_CASE_FIXTURE(BadConfig, "BadConfig: a file that cannot be read")
{
    writeModFile(modFolder, "\\config.ini", optionOn);
    CHECK(runWhileUnreadable(configPath(), [this] { expectOff(); }));
}

TEST_CASE_FIXTURE(BadConfig, "BadConfig: binary garbage, then the option")
{
    std::mt19937 random(20261221);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string garbage;
    while (garbage.size() < std::size_t{256} * 1024) {
        const char next = static_cast<char>(byte(random));
        if (next != '\x1a') {  // Windows' text mode reads Ctrl-Z as end of file
            garbage += next;
        }
    }
    writeModFile(modFolder, "\\config.ini", garbage);
    expectOff();
    writeModFile(modFolder, "\\config.ini", garbage + "\n" + optionOn);
    expectOn();
}

TEST_CASE_FIXTURE(BadConfig, "BadConfig: NUL bytes")
{
    writeModFile(modFolder, "\\config.ini", std::string(4096, '\0'));
    expectOff();
    writeModFile(modFolder, "\\config.ini", std::string("[Opt\0ions]\nMariaMenuVoice=true\n", 31));
    expectOff();
    writeModFile(modFolder, "\\config.ini",
                 std::string("\0\0\n[Options]\nMariaMenuVoice=true\0 junk\n", 39));
    expectOn();
}

TEST_CASE_FIXTURE(BadConfig, "BadConfig: a 100 MB line, in bounded memory")
{
    std::filesystem::create_directories(modFolder);
    std::FILE* file = std::fopen(configPath().c_str(), "wb");
    REQUIRE(file != nullptr);
    const std::string block(1 << 20, 'x');
    std::fputs("k=", file);
    for (int i = 0; i < 100; ++i) {
        std::fwrite(block.data(), 1, block.size(), file);
    }
    std::fputs("\n", file);
    std::fputs(optionOn, file);
    REQUIRE(std::fclose(file) == 0);

    const std::size_t before = peakMemoryBytes();
    expectOn();
    CHECK(peakMemoryBytes() - before < (std::size_t{16} << 20));
}

}  // namespace
