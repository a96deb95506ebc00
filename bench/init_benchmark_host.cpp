// The cost a player pays for the module at the game's start: times Init of
// the built module on a mod folder's config.ini against a bare fopen, fgets
// loop and fclose of the same file in the same process, averaged over many
// calls, and prints the ratio. Meant for the Windows build under Wine,
// where Init reads "<folder>\config.ini".
// Usage: init_benchmark_host MODULE MOD_FOLDER
#include "menu_voice_option.h"
#include "module_api.h"
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int rounds = 100;
// What a player may pay for the module at the game's start: its Init takes
// at most this much longer than opening and reading config.ini.
constexpr double initCeiling = 1.05;
constexpr int callsPerRound = 100;

void MENUVOICE_CDECL ignoreRedirect(const char* /*gameFile*/, const char* /*replacementFile*/)
{
}

// The least that any reader of the file does: open it, read its lines, close it.
bool readBare(const std::string& path)
{
    std::FILE* stream = std::fopen(path.c_str(), "r");
    if (stream == nullptr) {
        return false;
    }
    char line[1024];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
    }
    std::fclose(stream);
    return true;
}

template <typename Call> double secondsFor(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int index = 0; index < callsPerRound; ++index) {
        call();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE MOD_FOLDER\n", argv[0]);
        return 2;
    }
    const InitFn init = loadInit(argv[1]);
    if (init == nullptr) {
        return 1;
    }
    const std::string folder = argv[2];
    const std::string path = folder + configFileSuffix;
    if (!readBare(path)) {
        std::perror(path.c_str());
        return 1;
    }
    LoaderServices services = {};
    services.redirectGameFile = &ignoreRedirect;

    // Rounds alternate, so that a change in the machine's load falls on both.
    double initSeconds = 0;
    double readSeconds = 0;
    secondsFor([&] { init(folder.c_str(), services); });  // warm-up
    for (int round = 0; round < rounds; ++round) {
        initSeconds += secondsFor([&] { init(folder.c_str(), services); });
        readSeconds += secondsFor([&] { readBare(path); });
    }
    const double calls = static_cast<double>(rounds) * callsPerRound;
    std::printf("Init of %s on %s, %d calls: %.2f us per call\n", argv[1], path.c_str(),
                rounds * callsPerRound, 1e6 * initSeconds / calls);
    std::printf("fopen, fgets loop and fclose of the same file: %.2f us per call\n",
                1e6 * readSeconds / calls);
    const double ratio = initSeconds / readSeconds;
    std::printf("Init / bare read: %.3fx (at most %.2fx: %s)\n", ratio, initCeiling,
                ratio <= initCeiling ? "kept" : "MISSED");
    return 0;
}
