// The service table modhost hands to a module's Init; the tests use it too.
#pragma once

#include "module_api.h"
#include "redirections.h"

// Exit status when a module calls a service this host does not offer.
constexpr int unsupportedServiceExitCode = 3;

// A table whose redirectGameFile slot appends to recordedRedirections(), and
// whose every other slot reports the call on stderr and exits with
// unsupportedServiceExitCode.
LoaderServices makeServiceTable();

// What modules have registered through tables from makeServiceTable.
RedirectionList& recordedRedirections();
