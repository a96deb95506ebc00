// A loader service table that records what the module asks of it.
#include "recording_services.h"

std::vector<RecordedRedirect>& recordedRedirects()
{
    // The service has no context pointer: what it records lives at file scope.
    static std::vector<RecordedRedirect> redirects;
    return redirects;
}

void MENUVOICE_CDECL recordAsA(const char* gameFile, const char* replacementFile)
{
    recordedRedirects().push_back({gameFile, replacementFile, 'A'});
}

void MENUVOICE_CDECL recordAsB(const char* gameFile, const char* replacementFile)
{
    recordedRedirects().push_back({gameFile, replacementFile, 'B'});
}

LoaderServices recordingServices()
{
    recordedRedirects().clear();
    LoaderServices services = {};
    services.redirectGameFile = &recordAsA;
    return services;
}
