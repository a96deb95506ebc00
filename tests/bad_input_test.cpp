// config.ini files that are not files or cannot be read, and a huge one read
// in bounded memory. Hostile bytes are rows of the option table.
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* const optionOn = "[Options]\nMariaMenuVoice=true\n";

class BadConfig : public ModFolderTest {};

TEST_F(BadConfig, DirectoryInsteadOfFile)
{
    std::filesystem::create_directories(modFolder);
    std::filesystem::create_directories(configPath());
    expectOff();
}

TEST_F(BadConfig, FileThatCannotBeRead)
{
    writeConfig(optionOn);
    EXPECT_TRUE(runWhileUnreadable(configPath(), [this] { expectOff(); }));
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
