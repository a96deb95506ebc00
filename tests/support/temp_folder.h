// Scratch folders and files for tests.
#pragma once

#include "config/config_document.h"

#include <string>

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes `bytes` to `path` exactly as given (binary mode).
void writeFile(const std::string& path, const std::string& bytes);

// The mod folder `folder` created on disk, and `bytes` written to the file the
// module opens as folder + suffix ("\config.ini", say). The name is used as
// the module uses it: on Windows the backslash separates folders, elsewhere it
// is part of one file name beside the folder.
void writeModFile(const std::string& folder, const std::string& suffix, const std::string& bytes);

// Loads `document` from `bytes`, read back as the module reads config.ini:
// from a file opened in text mode.
void loadInto(ConfigDocument& document, const std::string& bytes);
ConfigDocument loadDocument(const std::string& bytes);
