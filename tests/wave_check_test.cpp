// modhost's clip check on hand-made files: what passes, each way to fail, the
// format and levels it measures, and how it compares a set of clips.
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

std::string pcmGuidTail()
{
    return std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

std::string formatBody(unsigned tag, unsigned channels = 1, unsigned bits = 16,
                       unsigned rate = 44100)
{
    const unsigned blockAlign = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) +
           le16(bits);
}

// WAVE_FORMAT_EXTENSIBLE around a subformat tag (1 PCM, 3 IEEE float).
std::string extensibleBody(unsigned subformat, unsigned channels = 1, unsigned bits = 24,
                           unsigned rate = 48000, const std::string& guidTail = pcmGuidTail())
{
    return formatBody(0xFFFE, channels, bits, rate).replace(0, 2, le16(0xFFFE)) + le16(22) +
           le16(bits) + le32(channels == 1 ? 4 : 3) + le32(subformat) + guidTail;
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
    std::string problem;  // empty: the file passes
};

TEST_CASE("WaveCheck: tells usable clips from broken ones")
{
    const std::string pcm = chunk("fmt ", formatBody(1));
    const std::string data = chunk("data", std::string(100, '\x10'));
    const std::string convert = ", not PCM: make 16-bit PCM clips of the recordings with "
                                "tools/make-clips.sh --from RECORDINGS --out FOLDER";
    // The RIFF header counts the bytes that the file holds, but the data
    // chunk claims more of them.
    const std::string dataTooLong = pcm + "data" + le32(1000) + std::string(100, '\x10');
    const ProblemCase cases[] = {
        {"pcm", riff(pcm + data), ""},
        {"odd chunk padded", riff(chunk("LIST", "abc") + pcm + data), ""},
        {"data before format", riff(data + pcm), ""},
        {"extensible pcm", riff(chunk("fmt ", extensibleBody(1)) + data), ""},
        {"not riff", "RIFX" + riff(pcm + data).substr(4), "not a RIFF/WAVE file"},
        {"too short", "RIFF", "not a RIFF/WAVE file"},
        {"float", riff(chunk("fmt ", formatBody(3, 1, 32)) + data), "IEEE float" + convert},
        {"extensible float", riff(chunk("fmt ", extensibleBody(3, 1, 32)) + data),
         "IEEE float (WAVE_FORMAT_EXTENSIBLE)" + convert},
        {"a-law", riff(chunk("fmt ", formatBody(6, 1, 8)) + data), "A-law" + convert},
        {"unnamed tag", riff(chunk("fmt ", formatBody(0x1234)) + data),
         "format tag 4660" + convert},
        {"extensible of unknown subformat",
         riff(chunk("fmt ", extensibleBody(1, 1, 24, 48000, std::string(12, 'x'))) + data),
         "WAVE_FORMAT_EXTENSIBLE of an unknown subformat, not PCM"},
        {"extensible cut short", riff(chunk("fmt ", formatBody(0xFFFE) + le16(0)) + data),
         "WAVE_FORMAT_EXTENSIBLE format chunk too short"},
        {"short format", riff(chunk("fmt ", "\x01") + data), "format chunk too short"},
        {"no channels", riff(chunk("fmt ", formatBody(1, 0)) + data),
         "no channels or no sample rate"},
        {"no rate", riff(chunk("fmt ", formatBody(1, 1, 16, 0)) + data),
         "no channels or no sample rate"},
        {"no bits", riff(chunk("fmt ", formatBody(1, 1, 0)) + data), "0 bits per sample"},
        {"64 bits", riff(chunk("fmt ", formatBody(1, 1, 64)) + data), "64 bits per sample"},
        {"no format", riff(data), "no format chunk"},
        {"no data", riff(pcm), "no data chunk"},
        {"cut in data", riff(pcm + data).substr(0, 60),
         "truncated: the RIFF header promises more bytes than the file holds"},
        {"chunk past the end", riff(dataTooLong),
         "truncated: chunk \"data\" runs past the end of the file"},
    };
    for (const ProblemCase& wave : cases) {
        SUBCASE(wave.name)
        {
            CHECK(checkBytes(wave.bytes).problem == wave.problem);
        }
    }
    SUBCASE("missing")
    {
        const TempFolder folder;
        CHECK(checkWaveFile(folder.path() + "/none.wav").problem == "missing");
    }
}

struct LevelsCase {
    const char* name;
    std::string format;  // body of the format chunk
    std::string data;    // body of the data chunk
    unsigned channels;
    unsigned bits;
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
        {"16-bit half scale", formatBody(1), samples16({16384, -16384, 16384, -16384}), 1, 16,
         44100, 4 / 44100.0, half, half},
        {"16-bit peak and RMS differ", formatBody(1), samples16({16384, 0, 0, 0}), 1, 16, 44100,
         4 / 44100.0, half, quarter},
        {"16-bit most negative is full scale", formatBody(1), samples16({-32768, 0}), 1, 16, 44100,
         2 / 44100.0, 0.0, 20 * std::log10(std::sqrt(0.5))},
        {"8-bit is unsigned", formatBody(1, 1, 8, 8000), "\xC0\x40\xC0\x40", 1, 8, 8000, 4 / 8000.0,
         half, half},
        {"24-bit", formatBody(1, 1, 24, 48000), std::string("\x00\x00\x40\x00\x00\xC0", 6), 1, 24,
         48000, 2 / 48000.0, half, half},
        {"24-bit extensible", extensibleBody(1), std::string("\x00\x00\x40\x00\x00\xC0", 6), 1, 24,
         48000, 2 / 48000.0, half, half},
        {"32-bit", formatBody(1, 1, 32, 48000), std::string("\x00\x00\x00\x20", 4), 1, 32, 48000,
         1 / 48000.0, quarter, quarter},
        {"stereo frames", formatBody(1, 2), samples16({16384, 0, 16384, 0}), 2, 16, 44100,
         2 / 44100.0, half, 20 * std::log10(0.5 * std::sqrt(0.5))},
        {"partial frame left out", formatBody(1, 2), samples16({8192, 8192, 16384}), 2, 16, 44100,
         1 / 44100.0, quarter, quarter},
        {"one second of silence", formatBody(1, 1, 16, 22050),
         std::string(std::size_t{2} * 22050, '\0'), 1, 16, 22050, 1.0, silent, silent},
        {"empty data", formatBody(1), "", 1, 16, 44100, 0.0, silent, silent},
    };
    for (const LevelsCase& wave : cases) {
        SUBCASE(wave.name)
        {
            const WaveReport report =
                checkBytes(riff(chunk("fmt ", wave.format) + chunk("data", wave.data)));
            REQUIRE(report.problem == "");
            CHECK(report.channels == wave.channels);
            CHECK(report.bitsPerSample == wave.bits);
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
}

TEST_CASE("WaveCheck: describes format and levels in one line")
{
    WaveReport report;
    report.channels = 1;
    report.bitsPerSample = 16;
    report.sampleRate = 44100;
    report.seconds = 0.8734;
    report.peakDbfs = -1.1;
    report.rmsDbfs = -16.74;
    SUBCASE("mono")
    {
        CHECK(describeLevels(report) ==
              "0.87 s, mono, 16-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS");
    }
    SUBCASE("stereo")
    {
        report.channels = 2;
        report.bitsPerSample = 24;
        CHECK(describeLevels(report) ==
              "0.87 s, stereo, 24-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS");
    }
    SUBCASE("six channels of silence")
    {
        report.channels = 6;
        report.peakDbfs = report.rmsDbfs = -std::numeric_limits<double>::infinity();
        CHECK(describeLevels(report) ==
              "0.87 s, 6 channels, 16-bit, 44100 Hz, peak -inf dBFS, RMS -inf dBFS");
    }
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
        SUBCASE(levels.name)
        {
            const std::vector<double> offsets = levelOffsets(levels.levels);
            REQUIRE(offsets.size() == levels.offsets.size());
            for (std::size_t i = 0; i < offsets.size(); ++i) {
                INFO("level " << i);
                CHECK(offsets[i] == doctest::Approx(levels.offsets[i]).epsilon(1e-9));
            }
        }
    }
}

// A usable clip's report: mono, 16-bit, 44100 Hz unless changed.
WaveReport clip(double peakDbfs, double rmsDbfs)
{
    WaveReport report;
    report.channels = 1;
    report.bitsPerSample = 16;
    report.sampleRate = 44100;
    report.seconds = 1;
    report.peakDbfs = peakDbfs;
    report.rmsDbfs = rmsDbfs;
    return report;
}

WaveReport withFormat(WaveReport report, unsigned channels, unsigned bits, unsigned rate)
{
    report.channels = channels;
    report.bitsPerSample = bits;
    report.sampleRate = rate;
    return report;
}

WaveReport broken()
{
    WaveReport report;
    report.problem = "missing";
    return report;
}

struct WarningsCase {
    const char* name;
    std::vector<WaveReport> reports;
    std::vector<std::string> warnings;  // "clip index: text", in order
};

TEST_CASE("WaveCheck: warns of clips that stand out from the set")
{
    const double silent = -std::numeric_limits<double>::infinity();
    const WaveReport usual = clip(-1.1, -17);
    const WarningsCase cases[] = {
        {"alike", {usual, usual, usual}, {}},
        {"none usable", {broken(), broken()}, {}},
        {"stereo 48 kHz among mono",
         {usual, withFormat(usual, 2, 16, 48000), usual},
         {"1: stereo, 16-bit, 48000 Hz, unlike the other clips (mono, 16-bit, 44100 Hz)"}},
        {"8-bit among 16-bit",
         {withFormat(usual, 1, 8, 44100), usual, usual},
         {"0: mono, 8-bit, 44100 Hz, unlike the other clips (mono, 16-bit, 44100 Hz)"}},
        {"broken clips left out", {broken(), withFormat(usual, 2, 16, 44100), broken()}, {}},
        {"peak at full scale",
         {usual, clip(0, -17), usual},
         {"1: peak 0.0 dBFS: it clips; keep peaks at or below -1 dBFS"}},
        {"peak just at the limit",
         {clip(-0.1, -17), usual},
         {"0: peak -0.1 dBFS: it clips; keep peaks at or below -1 dBFS"}},
        {"peak just below the limit", {clip(-0.15, -17), usual}, {}},
        {"silent", {usual, clip(silent, silent), usual}, {"1: silent"}},
        {"soft and loud",
         {usual, clip(-5, -23), usual, clip(-1.1, -13.5), usual},
         {"1: RMS 6.0 dB softer than the clips' median",
          "3: RMS 3.5 dB louder than the clips' median"}},
        {"level within 3 dB", {usual, clip(-1.1, -19.9), usual}, {}},
        {"a clip's warnings together",
         {clip(-3, -30), usual, withFormat(clip(0, -17), 2, 16, 44100), usual},
         {"0: RMS 13.0 dB softer than the clips' median",
          "2: stereo, 16-bit, 44100 Hz, unlike the other clips (mono, 16-bit, 44100 Hz)",
          "2: peak 0.0 dBFS: it clips; keep peaks at or below -1 dBFS"}},
    };
    for (const WarningsCase& set : cases) {
        SUBCASE(set.name)
        {
            std::vector<std::string> warnings;
            for (const ClipWarning& warning : clipWarnings(set.reports)) {
                warnings.push_back(std::to_string(warning.clip) + ": " + warning.text);
            }
            CHECK(warnings == set.warnings);
        }
    }
}

}  // namespace
