// modhost: loads a module as the game's mod loader would, calls its Init and
// shows what it registered.
#include "platform.h"
#include "service_table.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int loadFailureExitCode = 2;

const char* const usage =
    "usage: modhost MODULE MODFOLDER [--resolve GAMEPATH]\n"
    "  Loads MODULE, calls its Init with MODFOLDER and prints each file redirection\n"
    "  it registered (game file, a tab, replacement file) and their count.\n"
    "  --resolve GAMEPATH  print instead the file a game's open of GAMEPATH is served\n";

struct Options {
    std::string module;
    std::string modFolder;
    const char* resolvePath = nullptr;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--resolve") == 0)) {
        return false;
    }
    options.module = argv[1];
    options.modFolder = argv[2];
    options.resolvePath = argc == 5 ? argv[4] : nullptr;
    return true;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "modhost: %s\n", message.c_str());
    return loadFailureExitCode;
}

void printRedirections(const RedirectionList& redirections)
{
    for (const Redirection& redirection : redirections) {
        std::printf("%s\t%s\n", redirection.gameFile.c_str(),
                    redirection.replacementFile.c_str());
    }
    std::printf("redirections: %u\n", static_cast<unsigned>(redirections.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    setBinaryStdout();
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return loadFailureExitCode;
    }

    const ModuleHandle module = loadModule(options.module);
    if (module == nullptr) {
        return fail("cannot load " + options.module + ": " + lastLoadError());
    }
    const auto* modInfo = static_cast<const ModInfo*>(findExport(module, "SADXModInfo"));
    if (modInfo == nullptr) {
        return fail(options.module + " does not export SADXModInfo");
    }
    const auto init = reinterpret_cast<InitFn>(findExport(module, "Init"));
    if (init == nullptr) {
        return fail(options.module + " does not export Init");
    }

    const LoaderServices services = makeServiceTable();
    init(options.modFolder.c_str(), services);

    const RedirectionList& redirections = recordedRedirections();
    if (options.resolvePath != nullptr) {
        std::printf("%s\n", resolveGamePath(redirections, options.resolvePath).c_str());
        return 0;
    }
    std::printf("SADXModInfo: %u\n", static_cast<unsigned>(modInfo->fields[0]));
    printRedirections(redirections);
    return 0;
}
