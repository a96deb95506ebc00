// modhost: loads a module as the game's mod loader would, calls its Init and
// shows what it registered.
#include "menu_voice_option.h"
#include "platform.h"
#include "service_table.h"
#include "wave_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int checkFailureExitCode = 1;
// Bad arguments, or a module that did not load or lacks an export.
constexpr int initNotCalledExitCode = 2;

const char* const usage =
    "usage: modhost MODULE MODFOLDER [--check | --resolve GAMEPATH]\n"
    "  Loads MODULE, calls its Init with MODFOLDER and prints each file redirection\n"
    "  it registered (game file, a tab, replacement file) and their count.\n"
    "  --check             then check that each replacement is a PCM WAV file, and\n"
    "                      show its format, length and levels\n"
    "  --resolve GAMEPATH  print instead the file a game's open of GAMEPATH is served\n"
    "exit status: 0 done; 1 --check failed, or found no redirection to check;\n"
    "  2 bad arguments, or MODULE did not load or lacks Init or SADXModInfo;\n"
    "  4 the module called a loader service that modhost does not offer.\n"
    "  (3 is abort()'s under the MinGW C runtime: the module itself gave up.)\n";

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
    return initNotCalledExitCode;
}

void printRedirections(const RedirectionList& redirections)
{
    for (const Redirection& redirection : redirections) {
        std::printf("%s\t%s\n", redirection.gameFile.c_str(), redirection.replacementFile.c_str());
    }
    std::printf("redirections: %u\n", static_cast<unsigned>(redirections.size()));
}

// Why a module registered nothing, from what stands at the config.ini it
// was given: nothing, a folder, or a file that does not switch the voices on.
std::string whyNoRedirections(const std::string& config)
{
    // A folder opens on POSIX systems, and reads as an empty file.
    struct stat status = {};
    if (stat(config.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return "is a folder, not a file: the module reads its option from a file of that name";
    }
    std::FILE* file = std::fopen(config.c_str(), "rb");
    if (file == nullptr) {
        return "missing: without it the module registers no redirection";
    }
    std::fclose(file);
    return std::string("the option is off: write the line ") + menuVoiceKey + "=True under [" +
           menuVoiceSection +
           "], with no spaces around '=' and nothing after the value but a ';' "
           "comment";
}

// The check of a module that registered nothing.
void explainNoRedirections(const std::string& modFolder)
{
    const std::string config = modFolder + configFileSuffix;  // as the module names it
    std::printf("FAILED\t%s\t%s\n", config.c_str(), whyNoRedirections(config).c_str());
    std::printf("check: the module registered no redirection, so no clip was checked\n");
}

// Prints a line for each replacement file, with its format and levels when
// usable, warnings of clips that stand out from the rest, and a verdict;
// false when any file is missing or not a usable clip, or when there is
// none to check. Warnings do not make it fail.
bool checkReplacements(const std::string& modFolder, const RedirectionList& redirections)
{
    if (redirections.empty()) {
        explainNoRedirections(modFolder);
        return false;
    }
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
    for (const ClipWarning& warning : clipWarnings(reports)) {
        std::printf("warning\t%s\t%s\n", redirections[warning.clip].replacementFile.c_str(),
                    warning.text.c_str());
    }
    std::printf("check: %u of %u replacement files present and valid\n",
                static_cast<unsigned>(redirections.size()) - failed,
                static_cast<unsigned>(redirections.size()));
    return failed == 0;
}

// Why MODULE did not load. A file that is no module at all gets modhost's
// own words: Windows' message for it ("Bad EXE format for %1.") names
// neither the file nor the fault. Otherwise the system's message, with the
// file put in for a "%1" left in it.
std::string loadProblem(const std::string& path, std::string systemMessage)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "no such file, or it cannot be read";
    }
    unsigned char head[4] = {};
    const std::size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // "MZ" starts every Windows image, DLL or program; the ELF mark every
    // ELF file, shared library or not. Anything else is no module at all.
    const bool windowsImage = read >= 2 && head[0] == 'M' && head[1] == 'Z';
    constexpr unsigned char elf[4] = {0x7F, 'E', 'L', 'F'};
    const bool elfFile = read == sizeof elf && std::equal(elf, elf + sizeof elf, head);
    if (!windowsImage && !elfFile) {
        return "not a DLL: the file does not start as a module does";
    }
    const std::size_t insert = systemMessage.find("%1");
    if (insert != std::string::npos) {
        systemMessage.replace(insert, 2, path);
    }
    return systemMessage;
}

}  // namespace

int main(int argc, char** argv)
{
    setBinaryStdout();
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(usage, stderr);
        return initNotCalledExitCode;
    }

    const ModuleHandle module = loadModule(options.module);
    if (module == nullptr) {
        const std::string systemMessage = lastLoadError();  // before any other call sets it
        return fail("cannot load " + options.module + ": " +
                    loadProblem(options.module, systemMessage));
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
    if (options.check && !checkReplacements(options.modFolder, redirections)) {
        return checkFailureExitCode;
    }
    return 0;
}
