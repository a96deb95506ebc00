// A huge config.ini read in bounded memory: the document holds what the
// lines store, not the file.
#include "support/allocation_counter.h"
#include "support/mod_folder.h"

#include <doctest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// The bound on what a read may allocate, and a line 64 times as long: a
// reader that kept the line, or a key per chunk of it, would pass the bound.
constexpr std::size_t bound = std::size_t{64} * 1024;
constexpr int lineMegabytes = 4;

TEST_CASE_FIXTURE(ModFolder, "LargeInput: a 4 MB line, in bounded memory")
{
    std::filesystem::create_directories(modFolder);
    std::FILE* file = std::fopen(configPath().c_str(), "wb");
    REQUIRE(file != nullptr);
    const std::string block(1 << 20, 'x');
    std::fputs("k=", file);
    for (int i = 0; i < lineMegabytes; ++i) {
        std::fwrite(block.data(), 1, block.size(), file);
    }
    std::fputs("\n", file);
    std::fputs(optionOn, file);
    REQUIRE(std::fclose(file) == 0);

    // Every 1,023-byte chunk after the first is the same key of x's with an
    // empty value: a few kilobytes, whatever the line's length.
    const std::size_t liveBefore = allocations::liveBytes();
    allocations::resetPeak();
    expectOn();
    CHECK(allocations::peakBytes() - liveBefore < bound);
}

}  // namespace
