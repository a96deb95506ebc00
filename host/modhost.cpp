// modhost: loads a module as the game's mod loader would, calls its Init and
// shows what it registered.
#include "menu_voice_option.h"
#include "platform.h"
#include "regular_file.h"
#include "service_table.h"
#include "wave_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int doneExitCode = 0;
constexpr int checkFailureExitCode = 1;
// Bad arguments, or a module that did not load or lacks an export.
constexpr int initNotCalledExitCode = 2;
// What abort() exits with under the MinGW C runtime, which modhost never
// uses for itself.
constexpr int abortExitCode = 3;
// What checks how the clips sound, which --check does not.
constexpr const char* checkClipsCommand = "python3 tools/check_clips.py";

std::string usage()
{
    const auto code = [](int status) { return std::to_string(status); };
    return "usage: modhost MODULE MODFOLDER [--check | --resolve GAMEPATH]\n"
           "  Loads MODULE, calls its Init with MODFOLDER and prints each file redirection\n"
           "  it registered (game file, a tab, replacement file) and their count.\n"
           "  --check             then check that each replacement is a PCM WAV file the\n"
           "                      game can play, and show its length and format\n"
           "  --resolve GAMEPATH  print instead the file a game's open of GAMEPATH is served\n"
           "exit status: " +
           code(doneExitCode) + " done; " + code(checkFailureExitCode) +
           " --check failed, or found no redirection to check;\n  " + code(initNotCalledExitCode) +
           " bad arguments, or MODULE did not load or lacks Init or SADXModInfo;\n  " +
           code(unsupportedServiceExitCode) +
           " the module called a loader service that modhost does not offer.\n  (" +
           code(abortExitCode) +
           " is abort()'s under the MinGW C runtime: the module itself gave up.)\n";
}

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
// was given: nothing, something it cannot read, or a file that does not
// switch the voices on.
std::string whyNoRedirections(const std::string& config)
{
    const FileProblem problem = regularFileProblem(config);
    if (problem == FileProblem::missing) {
        return "missing: without it the module registers no redirection";
    }
    if (problem != FileProblem::none) {
        return describeFileProblem(problem) +
               std::string(": the module reads its option from a file of that name");
    }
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

// The folders that hold the replacement files, each once, in their order.
std::vector<std::string> clipFolders(const RedirectionList& redirections)
{
    std::vector<std::string> folders;
    for (const Redirection& redirection : redirections) {
        const std::string& file = redirection.replacementFile;
        const std::size_t end = file.find_last_of("\\/");
        const std::string folder = end == std::string::npos ? "." : file.substr(0, end);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// Prints a line for each replacement file, with its length and format when
// the game can play it, a warning for each clip in another format than the
// rest, a verdict, and where to check how the clips sound; false when any
// file is missing or not a playable clip, or when there is none to check.
// Warnings do not make it fail.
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
                        describeClip(report).c_str());
        } else {
            ++failed;
            std::printf("FAILED\t%s\t%s\n", redirection.replacementFile.c_str(),
                        report.problem.c_str());
        }
    }
    for (const ClipWarning& warning : formatWarnings(reports)) {
        std::printf("warning\t%s\t%s\n", redirections[warning.clip].replacementFile.c_str(),
                    warning.text.c_str());
    }
    std::printf("check: %u of %u replacement files present and valid\n",
                static_cast<unsigned>(redirections.size()) - failed,
                static_cast<unsigned>(redirections.size()));
    for (const std::string& folder : clipFolders(redirections)) {
        std::printf("levels: run %s \"%s\" to check the clips' levels\n", checkClipsCommand,
                    folder.c_str());
    }
    return failed == 0;
}

// Why MODULE did not load. A file that is no module at all gets modhost's
// own words: Windows' message for it ("Bad EXE format for %1.") names
// neither the file nor the fault. Otherwise the system's message, with the
// file put in for a "%1" left in it.
std::string loadProblem(const std::string& path, std::string systemMessage)
{
    const RegularFile file(path);
    unsigned char head[4] = {};
    std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof head));
    if (!file.readAt(0, head, read)) {
        read = 0;
    }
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
        std::fputs(usage().c_str(), stderr);
        return initNotCalledExitCode;
    }

    // Only a regular file is loaded: loading a FIFO would wait for a writer.
    const FileProblem moduleProblem = regularFileProblem(options.module);
    if (moduleProblem != FileProblem::none) {
        return fail("cannot load " + options.module + ": " + describeFileProblem(moduleProblem));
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
        return doneExitCode;
    }
    std::printf("SADXModInfo: %u\n", static_cast<unsigned>(modInfo->fields[0]));
    printRedirections(redirections);
    if (options.check && !checkReplacements(options.modFolder, redirections)) {
        return checkFailureExitCode;
    }
    return doneExitCode;
}
