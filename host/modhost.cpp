// modhost: loads a module as the game's mod loader would, calls its Init and
// shows what it registered.
#include "platform.h"
#include "service_table.h"
#include "wave_check.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int checkFailureExitCode = 1;
constexpr int loadFailureExitCode = 2;

const char* const usage =
    "usage: modhost MODULE MODFOLDER [--check | --resolve GAMEPATH]\n"
    "  Loads MODULE, calls its Init with MODFOLDER and prints each file redirection\n"
    "  it registered (game file, a tab, replacement file) and their count.\n"
    "  --check             then check that each replacement is a PCM WAV file, and\n"
    "                      show its length and levels\n"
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

// Warns of each clip whose RMS level lies more than this many dB from the
// clips' median: a player would hear it jump out or drop away.
constexpr double levelWarningDb = 3.0;

void warnOfMismatchedLevels(const RedirectionList& redirections,
                            const std::vector<WaveReport>& reports)
{
    std::vector<const std::string*> paths;
    std::vector<double> levels;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (!reports[i].problem.empty()) {
            continue;
        }
        if (std::isfinite(reports[i].rmsDbfs)) {
            paths.push_back(&redirections[i].replacementFile);
            levels.push_back(reports[i].rmsDbfs);
        } else {
            std::printf("warning\t%s\tsilent\n", redirections[i].replacementFile.c_str());
        }
    }
    const std::vector<double> offsets = levelOffsets(levels);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (std::fabs(offsets[i]) > levelWarningDb) {
            std::printf("warning\t%s\tRMS %.1f dB %s than the clips' median\n", paths[i]->c_str(),
                        std::fabs(offsets[i]), offsets[i] > 0 ? "louder" : "softer");
        }
    }
}

// Prints a line for each replacement file, with its levels when usable,
// warnings of mismatched levels and a verdict; false when any file is
// missing or not a usable clip. Warnings do not make it fail.
bool checkReplacements(const RedirectionList& redirections)
{
    unsigned failed = 0;
    std::vector<WaveReport> reports;
    for (const Redirection& redirection : redirections) {
        reports.push_back(checkWaveFile(redirection.replacementFile));
        const WaveReport& report = reports.back();
        if (report.problem.empty()) {
            std::printf("ok\t%s\t%s\n", redirection.replacementFile.c_str(),
                        describeLevels(report).c_str());
        } else {
            ++failed;
            std::printf("FAILED\t%s\t%s\n", redirection.replacementFile.c_str(),
                        report.problem.c_str());
        }
    }
    warnOfMismatchedLevels(redirections, reports);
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
