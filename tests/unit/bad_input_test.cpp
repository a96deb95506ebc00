// config.ini files that are not files or cannot be read. Hostile bytes are
// rows of the option table; a huge file is read in the allocation tests.
#include "support/mod_folder.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <filesystem>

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

}  // namespace
