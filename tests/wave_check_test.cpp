// modhost's clip check on hand-made files: what passes, and each way to fail.
#include "host/wave_check.h"
#include "support/temp_folder.h"

#include <doctest.h>

#include <string>

namespace {

std::string le32(unsigned value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

std::string chunk(const std::string& id, const std::string& body)
{
    return id + le32(static_cast<unsigned>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string formatBody(char tag)
{
    // tag, 1 channel, 44100 Hz, byte rate, block align 2, 16 bits
    return std::string{tag, 0, 1, 0} + le32(44100) + le32(88200) + std::string{2, 0, 16, 0};
}

std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(static_cast<unsigned>(4 + chunks.size())) + "WAVE" + chunks;
}

struct WaveCase {
    const char* name;
    std::string bytes;
    const char* problemStart;  // empty: the file passes
};

TEST_CASE("WaveCheck: tells usable clips from broken ones")
{
    const std::string pcm = chunk("fmt ", formatBody(1));
    const std::string data = chunk("data", std::string(100, '\x10'));
    const WaveCase cases[] = {
        {"pcm", riff(pcm + data), ""},
        {"odd chunk padded", riff(chunk("LIST", "abc") + pcm + data), ""},
        {"not riff", "RIFX" + riff(pcm + data).substr(4), "not a RIFF/WAVE file"},
        {"too short", "RIFF", "not a RIFF/WAVE file"},
        {"not pcm", riff(chunk("fmt ", formatBody(3)) + data), "not PCM (format tag 3)"},
        {"short format", riff(chunk("fmt ", "\x01") + data), "format chunk too short"},
        {"no format", riff(data), "no format chunk"},
        {"no data", riff(pcm), "no data chunk"},
        {"cut in data", riff(pcm + data).substr(0, 60), "truncated"},
    };
    const TempFolder folder;
    for (const WaveCase& wave : cases) {
        INFO(wave.name);
        const std::string path = folder.path() + "/clip.wav";
        writeFile(path, wave.bytes);
        const std::string problem = waveFileProblem(path);
        INFO(problem);
        CHECK(problem.rfind(wave.problemStart, 0) == 0u);
        CHECK(problem.empty() == (*wave.problemStart == '\0'));
    }
    CHECK(waveFileProblem(folder.path() + "/none.wav") == "missing");
}

}  // namespace
