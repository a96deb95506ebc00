// The platform switch for modhost: LoadLibrary on Windows, dlopen elsewhere.
#include "platform.h"

#include <cstdio>

#if defined(_WIN32)

#  include <windows.h>

#  include <fcntl.h>
#  include <io.h>

ModuleHandle loadModule(const std::string& path)
{
    return reinterpret_cast<ModuleHandle>(LoadLibraryA(path.c_str()));
}

void* findExport(ModuleHandle module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string lastLoadError()
{
    char text[512] = {};
    // Read before any other call, since a later API call may replace the thread's error code.
    const DWORD code = GetLastError();
    // System messages may hold inserts such as %1, and no arguments are passed to fill them. If
    // formatting fails, the zeroed buffer stays empty and the number is reported instead.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

void setBinaryStdout()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

#else

#  include <dlfcn.h>

ModuleHandle loadModule(const std::string& path)
{
    // A name without a slash would make dlopen search the library path.
    const std::string local = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, where lastLoadError can explain it, not at
    // its first call.
    return dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findExport(ModuleHandle module, const char* name)
{
    // Drops any older error, so that lastLoadError after a failed lookup describes this one.
    dlerror();
    return dlsym(module, name);
}

std::string lastLoadError()
{
    // dlerror clears the message it returns, so a second call in a row yields "unknown error".
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

void setBinaryStdout()
{
}

#endif

InitFn loadInit(const char* path)
{
    const ModuleHandle module = loadModule(path);
    // Skipping the lookup after a failed load keeps the load's error for the message below;
    // findExport's dlerror call would discard it.
    const auto init =
        module == nullptr ? nullptr : reinterpret_cast<InitFn>(findExport(module, "Init"));
    if (init == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path, lastLoadError().c_str());
    }
    return init;
}
