// The service table modhost hands to a module's Init; the tests use it too.
#pragma once

#include "module_api.h"
#include "redirections.h"

// Exit status when a module calls a service this host does not offer.
// Not 3: abort() exits with 3 under the MinGW C runtime, so a module that
// aborts must not look like one that called a wrong service.
constexpr int unsupportedServiceExitCode = 4;

// A table whose redirectGameFile slot appends to recordedRedirections(), and
// whose every other slot reports the call on stderr and exits with
// unsupportedServiceExitCode.
LoaderServices makeServiceTable();

// What modules have registered through tables from makeServiceTable.
RedirectionList& recordedRedirections();
