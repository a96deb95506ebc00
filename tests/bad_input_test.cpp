// Hostile config.ini files: each reads as the format says, without a crash,
// and a huge one in bounded memory.
#include "entry/module_api.h"
#include "support/platform_support.h"
#include "support/recording_services.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

const char* const optionOn = "[Options]\nMariaMenuVoice=true\n";

class BadConfig : public testing::Test {
protected:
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
        EXPECT_EQ(recordedRedirects().size(), 6u);
    }

    TempFolder temp;
    std::string modFolder = temp.path() + "/mod";
};

TEST_F(BadConfig, DirectoryInsteadOfFile)
{
    std::filesystem::create_directories(modFolder);
    std::filesystem::create_directories(configPath());
    expectOff();
}

TEST_F(BadConfig, FileThatCannotBeRead)
{
    writeModFile(modFolder, "\\config.ini", optionOn);
    EXPECT_TRUE(runWhileUnreadable(configPath(), [this] { expectOff(); }));
}

TEST_F(BadConfig, BinaryGarbageThenOption)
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

TEST_F(BadConfig, NulBytes)
{
    writeModFile(modFolder, "\\config.ini", std::string(4096, '\0'));
    expectOff();
    writeModFile(modFolder, "\\config.ini", std::string("[Opt\0ions]\nMariaMenuVoice=true\n", 31));
    expectOff();
    writeModFile(modFolder, "\\config.ini",
                 std::string("\0\0\n[Options]\nMariaMenuVoice=true\0 junk\n", 39));
    expectOn();
}

TEST_F(BadConfig, HundredMegabyteLineInBoundedMemory)
{
    std::filesystem::create_directories(modFolder);
    std::FILE* file = std::fopen(configPath().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string block(1 << 20, 'x');
    std::fputs("k=", file);
    for (int i = 0; i < 100; ++i) {
        std::fwrite(block.data(), 1, block.size(), file);
    }
    std::fputs("\n", file);
    std::fputs(optionOn, file);
    ASSERT_EQ(std::fclose(file), 0);

    const std::size_t before = peakMemoryBytes();
    expectOn();
    EXPECT_LT(peakMemoryBytes() - before, std::size_t{16} << 20);
}

}  // namespace
