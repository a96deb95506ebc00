// The few things the hosts need from the operating system: modhost, the
// Init benchmark's host and the low-memory test host.
#pragma once

#include "module_api.h"

#include <string>

// A loaded module; null when loading failed.
using ModuleHandle = void*;

ModuleHandle loadModule(const std::string& path);

// The address of an exported symbol, or null.
void* findExport(ModuleHandle module, const char* name);

// Why the last loadModule or findExport failed, on one line.
std::string lastLoadError();

// Keeps stdout from turning "\n" into "\r\n", so every platform prints the
// same bytes.
void setBinaryStdout();

// For a host that needs nothing of a module but its Init: loads the module
// at `path` and finds Init. Null when either fails, after saying why on
// stderr ("PATH: reason").
InitFn loadInit(const char* path);
