// A loader service table that records what the module asks of it.
#pragma once

#include "entry/module_api.h"

#include <string>
#include <vector>

struct RecordedRedirect {
    std::string gameFile;
    std::string replacementFile;
    char recorder;  // which recording entry point took the call: 'A' or 'B'
};

// Every redirectGameFile call that reached a recording table, oldest first.
std::vector<RecordedRedirect>& recordedRedirects();

// Recording entry points, which differ only in the tag they record.
void MENUVOICE_CDECL recordAsA(const char* gameFile, const char* replacementFile);
void MENUVOICE_CDECL recordAsB(const char* gameFile, const char* replacementFile);

// A table whose redirectGameFile slot is recordAsA, every other slot null,
// with the record emptied.
LoaderServices recordingServices();
