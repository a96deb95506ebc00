// modhost: loads a module as the game's mod loader would, calls its Init and
// shows what it registered.
#include "platform.h"
#include "service_table.h"
#include "wave_check.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int checkFailureExitCode = 1;
constexpr int loadFailureExitCode = 2;

const char* const usage =
    "usage: modhost MODULE MODFOLDER [--check | --resolve GAMEPATH]\n"
    "  Loads MODULE, calls its Init with MODFOLDER and prints each file redirection\n"
    "  it registered (game file, a tab, replacement file) and their count.\n"
    "  --check             then check that each replacement is a PCM WAV file\n"
    "  --resolve GAMEPATH  print instead the file a game's open of GAMEPATH is served\n";

struct Options {
    std::string module;
    std::string modFolder;
    bool check = false;
    const char* resolvePath = nullptr;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    if (argc < 3) {
        return false;
    }
    options.module = argv[1];
    options.modFolder = argv[2];
    if (argc == 4 && std::strcmp(argv[3], "--check") == 0) {
        options.check = true;
    } else if (argc == 5 && std::strcmp(argv[3], "--resolve") == 0) {
        options.resolvePath = argv[4];
    } else if (argc != 3) {
        return false;
    }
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
        std::printf("%s\t%s\n", redirection.gameFile.c_str(), redirection.replacementFile.c_str());
    }
    std::printf("redirections: %u\n", static_cast<unsigned>(redirections.size()));
}

// Prints a line for each replacement file and a verdict; false when any is
// missing or not a usable clip.
bool checkReplacements(const RedirectionList& redirections)
{
    unsigned failed = 0;
    for (const Redirection& redirection : redirections) {
        const std::string problem = waveFileProblem(redirection.replacementFile);
        if (problem.empty()) {
            std::printf("ok\t%s\n", redirection.replacementFile.c_str());
        } else {
            ++failed;
            std::printf("FAILED\t%s\t%s\n", redirection.replacementFile.c_str(), problem.c_str());
        }
    }
    std::printf("check: %u of %u replacement files present and valid\n",
                static_cast<unsigned>(redirections.size()) - failed,
                static_cast<unsigned>(redirections.size()));
    return failed == 0;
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
    if (options.check && !checkReplacements(redirections)) {
        return checkFailureExitCode;
    }
    return 0;
}
