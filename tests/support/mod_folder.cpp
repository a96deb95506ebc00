// A mod folder on disk and Init run on it.
#include "mod_folder.h"

#include "config_file.h"
#include "menu_voice_option.h"
#include "module_api.h"
#include "service_table.h"
#include "support/platform_support.h"

#include <doctest.h>

#include <filesystem>
#include <vector>

namespace {

// Written out here rather than taken from the module's table, so that a
// fault in that table shows.
const std::vector<std::string> gameFiles = {
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0019.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0022.WMA",
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0030.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0031.WMA",
    "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0032.WMA", "SYSTEM\\SoundData\\VOICE_JP\\WMA\\0033.WMA",
};

// Paired with gameFiles by index: entry n of both lists is checked against the same call, so the
// two must keep one order and one length.
const std::vector<std::string> replacementSuffixes = {
    "\\extra\\menu_maria\\0019.wav", "\\extra\\menu_maria\\0022.wav",
    "\\extra\\menu_maria\\0030.wav", "\\extra\\menu_maria\\0031.wav",
    "\\extra\\menu_maria\\0032.wav", "\\extra\\menu_maria\\0033.wav",
};

}  // namespace

void writeModFile(const std::string& folder, const std::string& suffix, const std::string& bytes)
{
    // An empty folder leaves the suffix alone as the file name, so there is no directory to
    // create.
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
    writeFile(folder + suffix, bytes);
}

void loadInto(ConfigDocument& document, const std::string& bytes)
{
    const TempFolder temp;
    const std::string modFolder = temp.path() + "/mod";
    writeModFile(modFolder, configFileSuffix, bytes);
    loadConfigFile(modFolder.c_str(), document);
}

const RedirectionList& initRecording(const std::string& modFolder)
{
    // The record is shared by every run and Init appends to it, so leftovers would break the count
    // checked later. The returned reference is to that same record: the next run changes what it
    // shows.
    recordedRedirections().clear();
    const LoaderServices services = makeServiceTable();
    Init(modFolder.c_str(), services);
    return recordedRedirections();
}

void initWithUnreadableTable(const std::string& modFolder)
{
    const FaultingServices services;
    Init(modFolder.c_str(), services.table());
}

void expectSixRedirections(const RedirectionList& recorded, const std::string& modFolder,
                           std::size_t rounds)
{
    // Stops the test case on a wrong count, before rows are compared; two rounds need 12 entries.
    REQUIRE(recorded.size() == 6 * rounds);
    for (std::size_t call = 0; call < recorded.size(); ++call) {
        // In a second round, index 7 gives row 1, the 0022 pair, and is reported as call 8.
        const std::size_t row = call % 6;
        INFO("call " << call + 1);
        CHECK(recorded[call].gameFile == gameFiles[row]);
        // Joined byte for byte: a folder ending in a backslash must yield two in a row.
        CHECK(recorded[call].replacementFile == modFolder + replacementSuffixes[row]);
    }
}

void ModFolder::writeConfig(const std::string& bytes) const
{
    writeModFile(modFolder, configFileSuffix, bytes);
}

void ModFolder::expectAnswer(bool on) const
{
    if (on) {
        expectSixRedirections(initRecording(modFolder), modFolder);
    } else {
        // Nothing is checked afterwards: returning at all is the pass.
        initWithUnreadableTable(modFolder);
    }
}
