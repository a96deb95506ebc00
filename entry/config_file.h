// Reading the module's config.ini, as Init reads it.
#pragma once

#include "config_document.h"

// Fills `document` from "<modFolder>\config.ini", opened in the C runtime's
// text mode and closed again before returning. A file that does not open
// leaves the document as it was: a new one stays empty, which reads as
// every option off.
void loadConfigFile(const char* modFolder, ConfigDocument& document);
