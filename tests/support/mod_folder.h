// A mod folder on disk, its config.ini read as Init reads it, and Init run on
// it with modhost's recording service table or with one that faults when read.
#pragma once

#include "config_document.h"
#include "menu_voice_option.h"
#include "redirections.h"
#include "support/temp_folder.h"

#include <cstddef>
#include <string>

// A config.ini that turns the option on.
constexpr const char* optionOn = "[Options]\nMariaMenuVoice=true\n";

// The mod folder `folder` created on disk, and `bytes` written to the file the
// module opens as folder + suffix ("\config.ini", say). The name is used as
// the module uses it: on Windows the backslash separates folders, elsewhere it
// is part of one file name beside the folder.
void writeModFile(const std::string& folder, const std::string& suffix, const std::string& bytes);

// Fills `document` from `bytes`, written as the config.ini of a scratch mod
// folder and read by the module's own loadConfigFile, as Init reads it.
void loadInto(ConfigDocument& document, const std::string& bytes);

// Empties modhost's record, runs Init on `modFolder` with modhost's service
// table and returns what Init registered.
const RedirectionList& initRecording(const std::string& modFolder);

// Runs Init on `modFolder` with a table that faults when read: the test
// crashes unless the option is off and the table untouched.
void initWithUnreadableTable(const std::string& modFolder);

// Expects `recorded` to hold the six menu voice redirections for `modFolder`,
// exact strings in registration order, `rounds` times over.
void expectSixRedirections(const RedirectionList& recorded, const std::string& modFolder,
                           std::size_t rounds = 1);

// A scratch mod folder, and the two answers Init can give on it.
struct ModFolder {
    std::string configPath() const { return modFolder + configFileSuffix; }
    void writeConfig(const std::string& bytes) const;

    // The option on: six redirections. Off: the service table never read.
    void expectAnswer(bool on) const;
    void expectOn() const { expectAnswer(true); }
    void expectOff() const { expectAnswer(false); }

    const TempFolder temp;
    const std::string modFolder = temp.path() + "/mod";
};
