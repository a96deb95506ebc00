// config.ini files that are not files or cannot be read, and a huge one read
// in bounded memory. Hostile bytes are rows of the option table.
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

TEST_CASE_FIXTURE(ModFolder, "BadConfig: a directory instead of a file")
{
    std::filesystem::create_directories(modFolder);
    std::filesystem::create_directories(configPath());
    expectOff();
}

TEST_CASE_FIXTURE(ModFolder, "BadConfig: a file that cannot be read")
{
    writeConfig(optionOn);
    CHECK(runWhileUnreadable(configPath(), [this] { expectOff(); }));
}

TEST_CASE_FIXTURE(ModFolder, "BadConfig: a 100 MB line, in bounded memory")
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
