// modhost's clip check on hand-made files: what passes, each way to fail, the
// format and levels it measures, and how it compares a set of clips.
#include "support/temp_folder.h"
#include "wave_check.h"

#include <doctest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string le16(unsigned value)
{
    // Low byte first. Each cast keeps eight bits, so anything above bit 15 is dropped, and the
    // braces make a two-character string even where a byte is zero: 1 becomes 01 00.
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string le32(unsigned value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

std::string chunk(const std::string& id, const std::string& body)
{
    // The size field counts the body alone. An odd body gets a zero byte after it that this size
    // leaves out: "abc" has size 3 but takes four bytes, so the next chunk starts at an even
    // offset.
    return id + le32(static_cast<unsigned>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}

std::string pcmGuidTail()
{
    // The length is given because the first byte is zero: without it the string would end there
    // and come out empty.
    return std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

std::string formatBody(unsigned tag, unsigned channels = 1, unsigned bits = 16,
                       unsigned rate = 44100)
{
    // Bits are rounded up to whole bytes, so a mono 24-bit frame takes 3 bytes. Zero channels or
    // bits give a block size of 0 and are let through, because the problem cases need such
    // headers.
    const unsigned blockAlign = channels * ((bits + 7) / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) +
           le16(bits);
}

// WAVE_FORMAT_EXTENSIBLE around a subformat tag (1 PCM, 3 IEEE float).
std::string extensibleBody(unsigned subformat, unsigned channels = 1, unsigned bits = 24,
                           unsigned rate = 48000, const std::string& guidTail = pcmGuidTail())
{
    // The 22 counts the bytes after it: 2 + 4 + 4 + 12. The subformat and the tail together fill
    // the 16-byte GUID, so a different tail makes the subformat unknown even when its number is 1.
    return formatBody(0xFFFE, channels, bits, rate).replace(0, 2, le16(0xFFFE)) + le16(22) +
           le16(bits) + le32(channels == 1 ? 4 : 3) + le32(subformat) + guidTail;
}

std::string riff(const std::string& chunks)
{
    // The size counts "WAVE" and the chunks, but not the eight bytes before them. It matches the
    // real content, so a truncated file is made by cutting the result afterwards.
    return "RIFF" + le32(static_cast<unsigned>(4 + chunks.size())) + "WAVE" + chunks;
}

// 16-bit samples as the bytes of a data chunk's body.
std::string samples16(const std::vector<int>& values)
{
    std::string bytes;
    for (const int value : values) {
        // The cast wraps a negative value and the mask keeps its low 16 bits: -16384 becomes
        // 0xC000, stored as 00 C0. A value outside -32768 to 32767 would turn into another sample
        // without notice.
        bytes += le16(static_cast<unsigned>(value) & 0xFFFF);
    }
    return bytes;
}

WaveReport checkBytes(const std::string& bytes)
{
    // The folder goes when this returns, after the report has been made, so callers get the
    // results but can't reopen the file.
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
                                "tools/make_clips.py --from RECORDINGS --out FOLDER";
    // The RIFF header counts the bytes that the file holds, but the data
    // chunk claims more of them.
    const std::string dataTooLong = pcm + "data" + le32(1000) + std::string(100, '\x10');
    // "odd chunk padded" makes the reader step over the pad byte before it can find the format.
    // "cut in data" keeps 60 bytes: 12 of RIFF header, 24 of format chunk, 8 of data chunk header
    // and 16 of the 100 data bytes, while the RIFF size still says 136. Problem texts are compared
    // whole, so a reworded message has to be changed here too.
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
        // doctest runs the test case again for each subcase and tells them apart by name, so each
        // row needs a name of its own to get its own run.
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
    // Levels of 16-bit samples are fractions of 32768, so 16384 is 0.5. One such sample among four
    // has the RMS sqrt(0.25 / 4) = 0.25. 8-bit samples centre on 128: 0xC0 is (192 - 128) / 128 =
    // 0.5 and 0x40 is -0.5. In "stereo frames" the RMS runs over both channels, half of whose
    // samples are zero, and four samples last two frames. In "partial frame left out" the lone
    // 16384 would lift the peak to a half if it counted.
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
            // Infinite levels need plain equality: Approx subtracts, and infinity minus infinity
            // is not a number, which would fail. The peak decides for both levels, since in this
            // table they are infinite together.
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
    // doctest starts the test case from the top for each subcase, so a change made in one doesn't
    // reach the next. The extra digits test the rounding: 0.8734 gives 0.87 and -16.36 gives
    // -16.4.
    WaveReport report;
    report.channels = 1;
    report.bitsPerSample = 16;
    report.sampleRate = 44100;
    report.seconds = 0.8734;
    report.peakDbfs = -1.1;
    report.rmsDbfs = -16.74;
    report.voicedDbfs = -16.36;
    report.noiseFloorDbfs = -66.54;
    SUBCASE("mono")
    {
        CHECK(describeLevels(report) == "0.87 s, mono, 16-bit, 44100 Hz, peak -1.1 dBFS, RMS "
                                        "-16.7 dBFS, voiced -16.4 dBFS, noise floor -66.5 dBFS");
    }
    SUBCASE("stereo with no pause")
    {
        report.channels = 2;
        report.bitsPerSample = 24;
        report.noiseFloorDbfs.reset();
        CHECK(describeLevels(report) ==
              "0.87 s, stereo, 24-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS, voiced -16.4 "
              "dBFS, no pause to measure a noise floor in");
    }
    SUBCASE("no pause")
    {
        // With the flag set the number is still printed, followed by a note on where it came from.
        // The text thus has three forms: a plain number, a number with the note, and no number
        // when the noise floor is empty.
        report.noiseFloorDbfs = -31.04;
        report.noiseFloorWithoutPause = true;
        CHECK(describeLevels(report) ==
              "0.87 s, mono, 16-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS, voiced -16.4 dBFS, "
              "noise floor -31.0 dBFS (its quietest 50 ms, as it has no pause)");
    }
    SUBCASE("six channels of silence")
    {
        report.channels = 6;
        report.peakDbfs = report.rmsDbfs = report.voicedDbfs =
            -std::numeric_limits<double>::infinity();
        report.noiseFloorDbfs.reset();
        CHECK(describeLevels(report) ==
              "0.87 s, 6 channels, 16-bit, 44100 Hz, peak -inf dBFS, RMS -inf dBFS, voiced -inf "
              "dBFS, no pause to measure a noise floor in");
    }
}

struct OffsetsCase {
    const char* name;
    std::vector<double> levels;
    std::vector<double> offsets;
};

TEST_CASE("WaveCheck: compares each level with the median")
{
    // An offset is the level minus the median, in input order, so a positive one is louder. For
    // two levels the median lies halfway: -22 for -20 and -24. The six levels tell a median from a
    // mean: the median is -17, while the mean, -18, would make the other five look 0.5 to 1.5 dB
    // loud.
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

// A usable clip's report: mono, 16-bit, 44100 Hz unless changed, with its
// voiced level at its RMS.
WaveReport clip(double peakDbfs, double rmsDbfs)
{
    // The voiced level has to be set as well, since the loudness warnings go by it and not by the
    // RMS. Fields not named here keep their defaults.
    WaveReport report;
    report.channels = 1;
    report.bitsPerSample = 16;
    report.sampleRate = 44100;
    report.seconds = 1;
    report.peakDbfs = peakDbfs;
    report.rmsDbfs = rmsDbfs;
    report.voicedDbfs = rmsDbfs;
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
    // A problem text that isn't empty is what marks a clip as unusable; no measurement is filled
    // in.
    WaveReport report;
    report.problem = "missing";
    return report;
}

struct WarningsCase {
    const char* name;
    std::vector<WaveReport> reports;
    std::vector<std::string> warnings;  // "clip index: text", in order
};

// The advice that follows most warnings.
const std::string remake = "make the clip with tools/make_clips.py --from RECORDINGS --out FOLDER, "
                           "which ";

TEST_CASE("WaveCheck: warns of clips that stand out from the set")
{
    const std::string sameLoudness = ": " + remake + "gives every clip one loudness";
    const double silent = -std::numeric_limits<double>::infinity();
    const WaveReport usual = clip(-1.1, -17);
    // Its peak is finite, so it isn't digital silence, but nothing in it is loud enough to count
    // as voice. The expected text therefore names the gate, where a clip with an infinite peak is
    // just called silent.
    WaveReport belowTheGate = clip(-75, -80);
    belowTheGate.voicedDbfs = silent;
    // Clips are held against the usual format and the median voiced level. In "soft and loud" the
    // levels are -17, -23, -17, -13.5 and -17, so the median is -17 and the offsets are -6 and
    // +3.5; -19.9 is 2.9 dB off and passes. The peak rows put the limit between -0.15 and -0.1,
    // although the advice asks for -1. A lone usable clip has nothing to differ from. Warnings
    // come in clip order, and for one clip the format comes before the peak.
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
        {"nothing above the gate",
         {usual, belowTheGate, usual},
         {"1: silent: nothing above -70 dBFS"}},
        {"soft and loud",
         {usual, clip(-5, -23), usual, clip(-1.1, -13.5), usual},
         {"1: voiced level 6.0 dB softer than the clips' median" + sameLoudness,
          "3: voiced level 3.5 dB louder than the clips' median" + sameLoudness}},
        {"level within 3 dB", {usual, clip(-1.1, -19.9), usual}, {}},
        {"a clip's warnings together",
         {clip(-3, -30), usual, withFormat(clip(0, -17), 2, 16, 44100), usual},
         {"0: voiced level 13.0 dB softer than the clips' median" + sameLoudness,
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

// Sound as 44.1 kHz samples, a fraction of full scale each.
using Sound = std::vector<double>;
// Has to equal formatBody's default rate: checkSound writes the header with that default, and with
// another value here the measured lengths would no longer match the seconds asked for.
constexpr double rate = 44100;

Sound silence(double seconds)
{
    return Sound(static_cast<std::size_t>(seconds * rate), 0.0);
}

Sound joined(Sound first, const Sound& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A stand-in for a spoken phrase: `syllables` of 0.2 s, each a 200 Hz tone
// rising and falling, peaking at -10.5 dBFS, with `pause` seconds of silence
// between them.
Sound voice(int syllables = 4, double pause = 0.1)
{
    Sound syllable;
    const double pi = std::acos(-1.0);
    // A syllable is 8820 samples. The slow sine is the envelope: 0 at the start, 1 after 0.1 s and
    // near 0 at the end, so syllables join without a click. The factor 0.3 sets the peak: 20 *
    // log10(0.3) = -10.5.
    for (int i = 0; i < static_cast<int>(0.2 * rate); ++i) {
        const double t = i / rate;
        syllable.push_back(0.3 * std::sin(pi * t / 0.2) * std::sin(2 * pi * 200 * t));
    }
    Sound sound = syllable;
    // Starts at 1 because the first syllable is there already, so pauses are one fewer than
    // syllables. The default lasts 4 * 0.2 + 3 * 0.1 = 1.1 s, and voice(11) lasts 2.2 + 1.0 = 3.2
    // s.
    for (int i = 1; i < syllables; ++i) {
        sound = joined(joined(sound, silence(pause)), syllable);
    }
    return sound;
}

// Even hiss at `dbfs` RMS, the same on every run, added to `sound`.
Sound withHiss(Sound sound, double dbfs)
{
    std::minstd_rand random;  // its sequence is fixed by the standard
    // Values spread evenly from -a to a have the RMS a / sqrt(3), and the factor makes up for
    // that: -40 dBFS is 0.01, so a is 0.0173.
    const double amplitude = std::pow(10.0, dbfs / 20) * std::sqrt(3.0);
    for (double& sample : sound) {
        // Maps a draw to the range -1 to 1 by hand. The library's own distributions may give
        // different numbers on different platforms, which would shift the measured levels that the
        // tests spell out.
        sample += amplitude * (2.0 * static_cast<double>(random() - std::minstd_rand::min()) /
                                   (std::minstd_rand::max() - std::minstd_rand::min()) -
                               1);
    }
    return sound;
}

// A 50 Hz mains hum at `dbfs` RMS added to `sound`.
Sound withHum(Sound sound, double dbfs)
{
    const double pi = std::acos(-1.0);
    // A sine's RMS is its amplitude over sqrt(2), so -40 dBFS needs an amplitude of 0.0141.
    const double amplitude = std::pow(10.0, dbfs / 20) * std::sqrt(2.0);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        sound[i] += amplitude * std::sin(2 * pi * 50 * static_cast<double>(i) / rate);
    }
    return sound;
}

// Times `gain`, cut off at full scale as an overdriven input is.
Sound amplified(Sound sound, double gain)
{
    for (double& sample : sound) {
        // The limits are the lowest and highest 16-bit samples; a result of exactly 1.0 would
        // become 32768 in checkSound and wrap to -32768. A gain of 4 would take the voice's 0.3 to
        // 1.2, so its crests come out flat. A later gain of 0.2 makes them -6553.6 and 6553.4
        // before rounding, which is why the two sides differ by one step.
        sample = std::clamp(sample * gain, -1.0, 32767 / 32768.0);
    }
    return sound;
}

Sound withDc(Sound sound, double offset)
{
    for (double& sample : sound) {
        // Nothing is cut off here, so the sum has to stay below full scale: the voice's 0.3 plus
        // 0.2 does.
        sample += offset;
    }
    return sound;
}

// The 200 Hz tone falling from -13.5 dBFS RMS by 200 dB a second: quiet for
// its last 65 ms, but no steady noise.
Sound dyingAway(double seconds)
{
    Sound sound;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
        const double t = i / rate;
        // The power of ten falls by 20 * 10 = 200 dB a second, so 0.18 s ends 36 dB below the
        // start. The sine starts at zero, which joins it to the end of a syllable without a jump.
        sound.push_back(0.3 * std::pow(10.0, -10 * t) * std::sin(2 * pi * 200 * t));
    }
    return sound;
}

// `sound` faded in over its first `seconds` and out over its last.
Sound faded(Sound sound, double seconds)
{
    const auto length = static_cast<std::size_t>(seconds * rate);
    // The second bound keeps a fade longer than the sound from running past its end. In a sound
    // shorter than two fades, the samples where they overlap get both gains.
    for (std::size_t i = 0; i < length && i < sound.size(); ++i) {
        const double gain = static_cast<double>(i) / static_cast<double>(length);
        sound[i] *= gain;
        sound[sound.size() - 1 - i] *= gain;
    }
    return sound;
}

// `count` samples from the loudest one on held at its value.
Sound heldAtPeak(Sound sound, std::ptrdiff_t count)
{
    const auto peak = std::max_element(sound.begin(), sound.end());
    // The run includes the peak itself, so a count of 5 gives five equal samples, the shortest run
    // that is warned of. At least `count` samples must remain from the peak on, or the fill would
    // run past the end.
    std::fill(peak, peak + count, *peak);
    return sound;
}

// The report on a 16-bit mono WAV file of `sound`.
WaveReport checkSound(const Sound& sound)
{
    std::vector<int> values;
    for (const double sample : sound) {
        // A sample of 0.3 becomes 9830. Samples have to stay below 1, as samples16 wraps what
        // doesn't fit in 16 bits.
        values.push_back(static_cast<int>(std::lround(sample * 32768)));
    }
    return checkBytes(riff(chunk("fmt ", formatBody(1)) + chunk("data", samples16(values))));
}

struct SoundCase {
    const char* name;
    Sound sound;
    std::vector<std::string> warnings;  // for it, beside two clips of plain voice
};

TEST_CASE("WaveCheck: warns of what a listener hears in a clip")
{
    const std::string trims = ": " + remake + "trims it to the voice";
    const std::string clipped = ": it was clipped; record it again with the input level lower "
                                "and " +
                                remake + "refuses clipped takes";
    const Sound unbroken = voice(4, 0);
    // "DC in the words" has an offset of 0.05 over 0.8 s of a 1.4 s clip: 0.05 * 0.8 / 1.4 =
    // 0.0286, the +2.86 %. An offset of 0.003 is -50.5 dBFS, just under the limit. "dead air"
    // spreads 1.1 s of voice over 2.3 s, which costs 10 * log10(2.3 / 1.1) = 3.2 dB of RMS but not
    // of voiced level, so no loudness warning is expected. Room tone at -60 dBFS is near-silence
    // yet below the noise limit.
    const SoundCase cases[] = {
        {"plain voice", voice(), {}},
        {"hiss at -60 dBFS around the words",
         withHiss(joined(joined(silence(0.1), voice()), silence(0.1)), -60),
         {}},
        {"hiss at -40 dBFS around the words",
         withHiss(joined(joined(silence(0.1), voice()), silence(0.1)), -40),
         {"noise floor -40.2 dBFS (its quietest 50 ms), above -50 dBFS: " + remake +
          "cleans room noise"}},
        // Noise within 20 dB of the voice leaves no pause to measure it in;
        // the quietest 50 ms, where two syllables meet, hold both.
        {"hiss under words without a pause",
         withHiss(unbroken, -40),
         {"noise floor -25.9 dBFS (its quietest 50 ms, as it has no pause), above -50 dBFS: " +
          remake + "cleans room noise"}},
        // Its quietest 50 ms are the hiss beside the words, not the fades.
        {"loud hiss faded in and out",
         faded(withHiss(joined(joined(silence(0.1), unbroken), silence(0.1)), -32), 0.05),
         {"noise floor -32.1 dBFS (its quietest 50 ms, as it has no pause), above -50 dBFS: " +
          remake + "cleans room noise"}},
        {"a word dying away", joined(voice(), dyingAway(0.18)), {}},
        // A fade is no pause: what is measured instead is the quietest 50 ms
        // short of the last 50 ms, here in the fade.
        {"a word dying away with no pause before it",
         joined(unbroken, dyingAway(0.18)),
         {"noise floor -33.6 dBFS (its quietest 50 ms, as it has no pause), above -50 dBFS: " +
          remake + "cleans room noise"}},
        // Its flat tops end up at -6554 and, one step lower, at 6553.
        {"clipped, then turned down",
         amplified(amplified(voice(), 4), 0.2),
         {"120 flat runs of 5 or more samples at its peak (-14.0 dBFS), the longest 41" + clipped}},
        {"a crest held for four samples", heldAtPeak(voice(), 4), {}},
        {"a crest held for five samples",
         heldAtPeak(voice(), 5),
         {"1 flat runs of 5 or more samples at its peak (-10.5 dBFS), the longest 5" + clipped}},
        {"too long",
         voice(11),
         {"3.20 s long, outside 0.3 to 3 s: say the phrase in 0.3 to 3 s and " + remake +
          "trims it to the voice"}},
        {"too short",
         joined(voice(1), silence(0.06)),
         {"0.26 s long, outside 0.3 to 3 s: say the phrase in 0.3 to 3 s and " + remake +
          "trims it to the voice"}},
        // Its whole-file RMS is 5.4 dB above the others'.
        {"DC offset, not louder",
         withDc(voice(), 0.2),
         {"DC offset +20.00 % of full scale (-14.0 dBFS), above -50 dBFS: " + remake +
          "removes it"}},
        {"DC offset just below the limit", withDc(voice(), 0.003), {}},
        // Digital silence is neither noise nor more than near-silence, whatever
        // the words' DC offset.
        {"DC in the words, digital silence around them",
         joined(joined(silence(0.4), withDc(unbroken, 0.05)), silence(0.2)),
         {"DC offset +2.86 % of full scale (-30.9 dBFS), above -50 dBFS: " + remake + "removes it",
          "0.40 s of near-silence at the start, more than 0.3 s" + trims}},
        {"hum at -40 dBFS around the words",
         withHum(joined(joined(silence(0.1), voice()), silence(0.1)), -40),
         {"noise floor -40.1 dBFS (its quietest 50 ms), above -50 dBFS: " + remake +
          "cleans room noise"}},
        {"room tone before the words",
         joined(withHiss(silence(0.4), -60), voice()),
         {"0.40 s of near-silence at the start, more than 0.3 s" + trims}},
        // Its whole-file RMS is 3.2 dB below the others'.
        {"dead air at both ends, not softer",
         joined(joined(silence(0.35), voice()), silence(0.85)),
         {"0.35 s of near-silence at the start and 0.85 s of near-silence at the end, more than "
          "0.3 s" +
          trims}},
        {"0.3 s at either end", joined(joined(silence(0.3), voice()), silence(0.3)), {}},
    };
    const WaveReport plain = checkSound(voice());
    for (const SoundCase& sound : cases) {
        SUBCASE(sound.name)
        {
            std::vector<std::string> warnings;
            // Two of the three clips are plain, so the median level and the usual format are
            // theirs whatever the tested clip is like.
            for (const ClipWarning& warning :
                 clipWarnings({plain, checkSound(sound.sound), plain})) {
                warnings.push_back(std::to_string(warning.clip) + ": " + warning.text);
            }
            std::vector<std::string> expected;
            std::string seen;
            for (const std::string& text : sound.warnings) {
                // The tested clip sits at index 1. A warning about a plain clip would start with 0
                // or 2 and fail the comparison too.
                expected.push_back("1: " + text);
            }
            for (const std::string& text : warnings) {
                seen += text + "\n";
            }
            // Shown when the check fails, one warning on a line, so `seen` has to be filled before
            // this.
            INFO(seen);
            CHECK(warnings == expected);
        }
    }
}

}  // namespace
