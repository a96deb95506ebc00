// modhost's clip check on hand-made files: what passes, each way to fail, the
// levels it measures, and how it compares clips' levels.
#include "support/temp_folder.h"
#include "wave_check.h"

#include <doctest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string le16(unsigned value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string le32(unsigned value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

std::string chunk(const std::string& id, const std::string& body)
{
    return id + le32(static_cast<unsigned>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string formatBody(unsigned tag, unsigned channels = 1, unsigned bits = 16,
                       unsigned rate = 44100)
{
    const unsigned blockAlign = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) +
           le16(bits);
}

std::string riff(const std::string& chunks)
{
    return "RIFF" + le32(static_cast<unsigned>(4 + chunks.size())) + "WAVE" + chunks;
}

// 16-bit samples as the bytes of a data chunk's body.
std::string samples16(const std::vector<int>& values)
{
    std::string bytes;
    for (const int value : values) {
        bytes += le16(static_cast<unsigned>(value) & 0xFFFF);
    }
    return bytes;
}

WaveReport checkBytes(const std::string& bytes)
{
    const TempFolder folder;
    const std::string path = folder.path() + "/clip.wav";
    writeFile(path, bytes);
    return checkWaveFile(path);
}

struct ProblemCase {
    const char* name;
    std::string bytes;
    const char* problemStart;  // empty: the file passes
};

TEST_CASE("WaveCheck: tells usable clips from broken ones")
{
    const std::string pcm = chunk("fmt ", formatBody(1));
    const std::string data = chunk("data", std::string(100, '\x10'));
    const ProblemCase cases[] = {
        {"pcm", riff(pcm + data), ""},
        {"odd chunk padded", riff(chunk("LIST", "abc") + pcm + data), ""},
        {"data before format", riff(data + pcm), ""},
        {"not riff", "RIFX" + riff(pcm + data).substr(4), "not a RIFF/WAVE file"},
        {"too short", "RIFF", "not a RIFF/WAVE file"},
        {"not pcm", riff(chunk("fmt ", formatBody(3)) + data), "not PCM (format tag 3)"},
        {"short format", riff(chunk("fmt ", "\x01") + data), "format chunk too short"},
        {"no channels", riff(chunk("fmt ", formatBody(1, 0)) + data),
         "no channels or no sample rate"},
        {"no rate", riff(chunk("fmt ", formatBody(1, 1, 16, 0)) + data),
         "no channels or no sample rate"},
        {"no bits", riff(chunk("fmt ", formatBody(1, 1, 0)) + data), "0 bits per sample"},
        {"64 bits", riff(chunk("fmt ", formatBody(1, 1, 64)) + data), "64 bits per sample"},
        {"no format", riff(data), "no format chunk"},
        {"no data", riff(pcm), "no data chunk"},
        {"cut in data", riff(pcm + data).substr(0, 60), "truncated"},
    };
    for (const ProblemCase& wave : cases) {
        INFO(wave.name);
        const std::string problem = checkBytes(wave.bytes).problem;
        INFO(problem);
        CHECK(problem.rfind(wave.problemStart, 0) == 0u);
        CHECK(problem.empty() == (*wave.problemStart == '\0'));
    }
    const TempFolder folder;
    CHECK(checkWaveFile(folder.path() + "/none.wav").problem == "missing");
}

struct LevelsCase {
    const char* name;
    std::string format;  // body of the format chunk
    std::string data;    // body of the data chunk
    unsigned rate;
    double seconds;
    double peakDbfs;
    double rmsDbfs;
};

TEST_CASE("WaveCheck: measures length and levels")
{
    const double silent = -std::numeric_limits<double>::infinity();
    const double half = 20 * std::log10(0.5);      // -6.02 dB
    const double quarter = 20 * std::log10(0.25);  // -12.04 dB
    const LevelsCase cases[] = {
        {"16-bit half scale", formatBody(1), samples16({16384, -16384, 16384, -16384}), 44100,
         4 / 44100.0, half, half},
        {"16-bit peak and RMS differ", formatBody(1), samples16({16384, 0, 0, 0}), 44100,
         4 / 44100.0, half, quarter},
        {"16-bit most negative is full scale", formatBody(1), samples16({-32768, 0}), 44100,
         2 / 44100.0, 0.0, 20 * std::log10(std::sqrt(0.5))},
        {"8-bit is unsigned", formatBody(1, 1, 8, 8000), "\xC0\x40\xC0\x40", 8000, 4 / 8000.0, half,
         half},
        {"24-bit", formatBody(1, 1, 24, 48000), std::string("\x00\x00\x40\x00\x00\xC0", 6), 48000,
         2 / 48000.0, half, half},
        {"32-bit", formatBody(1, 1, 32, 48000), std::string("\x00\x00\x00\x20", 4), 48000,
         1 / 48000.0, quarter, quarter},
        {"stereo frames", formatBody(1, 2), samples16({16384, 0, 16384, 0}), 44100, 2 / 44100.0,
         half, 20 * std::log10(0.5 * std::sqrt(0.5))},
        {"partial frame left out", formatBody(1, 2), samples16({8192, 8192, 16384}), 44100,
         1 / 44100.0, quarter, quarter},
        {"one second of silence", formatBody(1, 1, 16, 22050),
         std::string(std::size_t{2} * 22050, '\0'), 22050, 1.0, silent, silent},
        {"empty data", formatBody(1), "", 44100, 0.0, silent, silent},
    };
    for (const LevelsCase& wave : cases) {
        INFO(wave.name);
        const WaveReport report =
            checkBytes(riff(chunk("fmt ", wave.format) + chunk("data", wave.data)));
        REQUIRE(report.problem == "");
        CHECK(report.sampleRate == wave.rate);
        CHECK(report.seconds == doctest::Approx(wave.seconds).epsilon(1e-9));
        if (std::isinf(wave.peakDbfs)) {
            CHECK(report.peakDbfs == wave.peakDbfs);
            CHECK(report.rmsDbfs == wave.rmsDbfs);
        } else {
            CHECK(report.peakDbfs == doctest::Approx(wave.peakDbfs).epsilon(1e-9));
            CHECK(report.rmsDbfs == doctest::Approx(wave.rmsDbfs).epsilon(1e-9));
        }
    }
}

TEST_CASE("WaveCheck: describes levels in one line")
{
    WaveReport report;
    report.sampleRate = 44100;
    report.seconds = 0.8734;
    report.peakDbfs = -1.1;
    report.rmsDbfs = -16.74;
    CHECK(describeLevels(report) == "0.87 s, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS");
    report.peakDbfs = report.rmsDbfs = -std::numeric_limits<double>::infinity();
    CHECK(describeLevels(report) == "0.87 s, 44100 Hz, peak -inf dBFS, RMS -inf dBFS");
}

struct OffsetsCase {
    const char* name;
    std::vector<double> levels;
    std::vector<double> offsets;
};

TEST_CASE("WaveCheck: compares each level with the median")
{
    const OffsetsCase cases[] = {
        {"none", {}, {}},
        {"one", {-20}, {0}},
        {"two", {-20, -24}, {2, -2}},
        {"one soft among six", {-17, -17.5, -16.5, -17, -23, -17}, {0, -0.5, 0.5, 0, -6, 0}},
        {"one loud among three", {-20, -14, -21}, {0, 6, -1}},
    };
    for (const OffsetsCase& levels : cases) {
        INFO(levels.name);
        const std::vector<double> offsets = levelOffsets(levels.levels);
        REQUIRE(offsets.size() == levels.offsets.size());
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            INFO("level " << i);
            CHECK(offsets[i] == doctest::Approx(levels.offsets[i]).epsilon(1e-9));
        }
    }
}

}  // namespace
