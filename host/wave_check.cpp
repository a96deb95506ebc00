// Reading a RIFF/WAVE file far enough to tell a usable PCM clip, measuring
// its samples, and comparing a set of clips.
#include "wave_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>

namespace {

constexpr std::uint32_t pcmFormatTag = 1;
constexpr std::uint32_t floatFormatTag = 3;
constexpr std::uint32_t extensibleFormatTag = 0xFFFE;
constexpr std::uint32_t pcmFormatChunkMinimum = 16;
// WAVE_FORMAT_EXTENSIBLE: 22 more bytes, ending in a subformat GUID whose
// first four bytes are the format tag and whose other twelve are these.
constexpr std::uint32_t extensibleFormatChunkMinimum = 40;
constexpr std::size_t subformatTagOffset = 24;
constexpr unsigned char subformatGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned maxBitsPerSample = 32;
constexpr std::size_t readBlockBytes = std::size_t{64} * 1024;
// What makes clips that pass the check from a modder's recordings.
constexpr const char* makeClipsCommand = "tools/make_clips.py --from RECORDINGS --out FOLDER";

std::uint32_t littleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

bool readExactly(std::FILE* file, unsigned char* into, std::size_t count)
{
    return std::fread(into, 1, count, file) == count;
}

struct PcmFormat {
    unsigned channels = 0;
    unsigned sampleRate = 0;
    unsigned bitsPerSample = 0;
};

struct Chunks {
    std::string problem;
    PcmFormat format;
    long dataOffset = 0;
    std::uint32_t dataSize = 0;
};

// Names of the formats a modder is likely to meet instead of PCM.
struct FormatName {
    std::uint32_t tag;
    const char* name;
};
constexpr FormatName formatNames[] = {{floatFormatTag, "IEEE float"},
                                      {2, "Microsoft ADPCM"},
                                      {6, "A-law"},
                                      {7, "mu-law"},
                                      {0x11, "IMA ADPCM"},
                                      {0x55, "MP3"}};

// The name of a format other than PCM, and how to get PCM clips from it.
std::string notPcm(std::uint32_t tag, const char* container)
{
    std::string name = "format tag " + std::to_string(tag);
    for (const FormatName& known : formatNames) {
        if (known.tag == tag) {
            name = known.name;
        }
    }
    return name + container + ", not PCM: make 16-bit PCM clips of the recordings with " +
           makeClipsCommand;
}

std::string formatProblem(std::FILE* file, std::uint32_t size, PcmFormat& format)
{
    unsigned char body[extensibleFormatChunkMinimum];
    if (size < pcmFormatChunkMinimum || !readExactly(file, body, pcmFormatChunkMinimum)) {
        return "format chunk too short";
    }
    const std::uint32_t tag = littleEndian(body, 2);
    if (tag == extensibleFormatTag) {
        if (size < extensibleFormatChunkMinimum ||
            !readExactly(file, body + pcmFormatChunkMinimum,
                         extensibleFormatChunkMinimum - pcmFormatChunkMinimum)) {
            return "WAVE_FORMAT_EXTENSIBLE format chunk too short";
        }
        const unsigned char* guid = body + subformatTagOffset;
        if (!std::equal(std::begin(subformatGuidTail), std::end(subformatGuidTail), guid + 4)) {
            return "WAVE_FORMAT_EXTENSIBLE of an unknown subformat, not PCM";
        }
        if (littleEndian(guid, 4) != pcmFormatTag) {
            return notPcm(littleEndian(guid, 4), " (WAVE_FORMAT_EXTENSIBLE)");
        }
    } else if (tag != pcmFormatTag) {
        return notPcm(tag, "");
    }
    format.channels = littleEndian(body + 2, 2);
    format.sampleRate = littleEndian(body + 4, 4);
    format.bitsPerSample = littleEndian(body + 14, 2);
    if (format.channels == 0 || format.sampleRate == 0) {
        return "no channels or no sample rate";
    }
    if (format.bitsPerSample == 0 || format.bitsPerSample > maxBitsPerSample) {
        return std::to_string(format.bitsPerSample) + " bits per sample";
    }
    return "";
}

Chunks readChunks(std::FILE* file, long fileSize)
{
    Chunks chunks;
    unsigned char header[12];
    if (!readExactly(file, header, sizeof header) ||
        std::string(reinterpret_cast<char*>(header), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(header) + 8, 4) != "WAVE") {
        chunks.problem = "not a RIFF/WAVE file";
        return chunks;
    }
    if (littleEndian(header + 4, 4) > static_cast<std::uint32_t>(fileSize - 8)) {
        chunks.problem = "truncated: the RIFF header promises more bytes than the file holds";
        return chunks;
    }

    bool pcmFormat = false;
    bool data = false;
    long offset = sizeof header;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && readExactly(file, chunk, sizeof chunk)) {
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        if (size > static_cast<std::uint32_t>(fileSize - offset - 8)) {
            chunks.problem = "truncated: chunk \"" + id + "\" runs past the end of the file";
            return chunks;
        }
        if (id == "fmt ") {
            chunks.problem = formatProblem(file, size, chunks.format);
            if (!chunks.problem.empty()) {
                return chunks;
            }
            pcmFormat = true;
        } else if (id == "data" && !data) {
            data = true;
            chunks.dataOffset = offset + 8;
            chunks.dataSize = size;
        }
        offset +=
            8 + static_cast<long>(size) + static_cast<long>(size & 1);  // chunks are word-aligned
        std::fseek(file, offset, SEEK_SET);
    }
    if (!pcmFormat) {
        chunks.problem = "no format chunk";
    } else if (!data) {
        chunks.problem = "no data chunk";
    }
    return chunks;
}

// One little-endian PCM sample as a fraction of full scale; 8-bit samples
// are unsigned, wider ones two's complement.
double sampleValue(const unsigned char* bytes, unsigned width)
{
    const double fullScale = std::ldexp(1.0, static_cast<int>(8 * width - 1));
    const std::uint32_t raw = littleEndian(bytes, static_cast<int>(width));
    if (width == 1) {
        return (static_cast<double>(raw) - fullScale) / fullScale;
    }
    const double value = static_cast<double>(raw);
    return (raw >> (8 * width - 1) != 0 ? value - 2 * fullScale : value) / fullScale;
}

double decibels(double ratio)
{
    return ratio > 0 ? 20 * std::log10(ratio) : -std::numeric_limits<double>::infinity();
}

// Calls `use(value, index)` for each sample of the data chunk's whole frames,
// in file order, reading a block at a time; false when they cannot be read.
template <typename Use> bool forEachSample(std::FILE* file, const Chunks& chunks, Use use)
{
    const unsigned width = (chunks.format.bitsPerSample + 7) / 8;
    const std::size_t frameBytes = std::size_t{width} * chunks.format.channels;
    const std::size_t frames = chunks.dataSize / frameBytes;
    const std::size_t blockBytes =
        std::max<std::size_t>(readBlockBytes / frameBytes, 1) * frameBytes;
    std::fseek(file, chunks.dataOffset, SEEK_SET);

    std::vector<unsigned char> block(blockBytes);
    std::size_t index = 0;
    for (std::size_t left = frames * frameBytes; left > 0;) {
        const std::size_t count = std::min(left, blockBytes);
        if (!readExactly(file, block.data(), count)) {
            return false;
        }
        for (std::size_t at = 0; at < count; at += width) {
            use(sampleValue(block.data() + at, width), index++);
        }
        left -= count;
    }
    return true;
}

// Sums over 10 ms of frames: the grain of the voiced level, the noise floor
// and the dead air.
struct Stretch {
    double sum = 0;
    double sumOfSquares = 0;
    std::size_t samples = 0;
    std::size_t frames = 0;
};
constexpr unsigned stretchesPerSecond = 100;
// Loudness meters' gating blocks: 400 ms, a new one every 100 ms.
constexpr std::size_t gatingStretches = 40;
constexpr std::size_t gatingHopStretches = 10;
constexpr double absoluteGateDbfs = -70;
constexpr double relativeGateDb = -10;
// Near-silence lies this far below the voiced level: room tone, a breath,
// the fade of the last sound. Within it the words are over.
constexpr double nearSilenceDb = -20;
// A noise floor is measured over 50 ms whose 10 ms parts stay within 6 dB of
// each other: steady like room tone, unlike a word fading in or out.
constexpr std::size_t floorStretches = 5;
constexpr double steadySpreadDb = 6;
// A clip with no such pause has its noise floor in its quietest 50 ms, voice
// and noise together, apart from the first and last 50 ms, where it fades.
constexpr std::size_t fadeStretches = 5;
// At 44.1 kHz a 16-bit voice's highest crest repeats its value at most about
// three times while its peak is at -20 dBFS or louder (its fundamental is
// above 80 Hz); the shipped clips repeat it at most twice. A take driven into
// clipping holds its flat tops for tens of samples, and turning it down
// later keeps them flat.
constexpr std::size_t flatRunSamples = 5;

double powerRatio(double decibels)
{
    return std::pow(10.0, decibels / 10);
}

double powerDecibels(double power)
{
    return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity();
}

// The mean square about their own mean of `samples` values that sum to `sum`
// and whose squares sum to `sumOfSquares`. n * sumOfSquares - sum * sum is
// exact for 16-bit samples, so that a constant run (digital silence under a
// DC offset) reads as silence.
double powerAboutMean(double sum, double sumOfSquares, std::size_t samples)
{
    const double n = static_cast<double>(samples);
    return samples > 0 ? std::max(n * sumOfSquares - sum * sum, 0.0) / (n * n) : 0;
}

// The mean square of each stretch about its own mean: the DC offset and any
// step in it taken out.
std::vector<double> stretchPowers(const std::vector<Stretch>& stretches)
{
    std::vector<double> powers;
    powers.reserve(stretches.size());
    for (const Stretch& s : stretches) {
        powers.push_back(powerAboutMean(s.sum, s.sumOfSquares, s.samples));
    }
    return powers;
}

double meanOf(std::vector<double>::const_iterator begin, std::vector<double>::const_iterator end)
{
    return begin == end ? 0 : std::accumulate(begin, end, 0.0) / static_cast<double>(end - begin);
}

// The gated level of `powers` in dBFS; a clip shorter than one gating block
// is one block.
double gatedLevel(const std::vector<double>& powers)
{
    std::vector<double> blocks;
    for (std::size_t at = 0; at + gatingStretches <= powers.size(); at += gatingHopStretches) {
        const auto begin = powers.begin() + static_cast<std::ptrdiff_t>(at);
        blocks.push_back(meanOf(begin, begin + gatingStretches));
    }
    if (blocks.empty()) {
        blocks.push_back(meanOf(powers.begin(), powers.end()));
    }
    std::vector<double> loud;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(loud),
                 [](double block) { return block > powerRatio(absoluteGateDbfs); });
    const double gate = meanOf(loud.begin(), loud.end()) * powerRatio(relativeGateDb);
    std::vector<double> voiced;
    std::copy_if(loud.begin(), loud.end(), std::back_inserter(voiced),
                 [gate](double block) { return block > gate; });
    return powerDecibels(meanOf(voiced.begin(), voiced.end()));
}

// The mean square of `count` stretches from `at` on about their own mean.
double spanPower(const std::vector<Stretch>& stretches, std::size_t at, std::size_t count)
{
    Stretch span;
    for (std::size_t i = at; i < at + count; ++i) {
        span.sum += stretches[i].sum;
        span.sumOfSquares += stretches[i].sumOfSquares;
        span.samples += stretches[i].samples;
    }
    return powerAboutMean(span.sum, span.sumOfSquares, span.samples);
}

// The quietest steady 50 ms below `quiet`, if any.
std::optional<double> noiseFloor(const std::vector<Stretch>& stretches,
                                 const std::vector<double>& powers, double quiet)
{
    std::optional<double> floor;
    for (std::size_t at = 0; at + floorStretches <= powers.size(); ++at) {
        const auto begin = powers.begin() + static_cast<std::ptrdiff_t>(at);
        const auto [least, most] = std::minmax_element(begin, begin + floorStretches);
        if (*most < quiet && *most <= *least * powerRatio(steadySpreadDb)) {
            const double level = powerDecibels(spanPower(stretches, at, floorStretches));
            floor = std::min(floor.value_or(level), level);
        }
    }
    return floor;
}

// The quietest 50 ms of whole stretches between the fades at either end, if
// the clip is long enough to hold one.
std::optional<double> quietestSpan(const std::vector<Stretch>& stretches, std::size_t stretchFrames)
{
    std::size_t whole = stretches.size();
    if (whole > 0 && stretches.back().frames < stretchFrames) {
        --whole;
    }
    std::optional<double> quietest;
    for (std::size_t at = fadeStretches; at + floorStretches + fadeStretches <= whole; ++at) {
        const double level = powerDecibels(spanPower(stretches, at, floorStretches));
        quietest = std::min(quietest.value_or(level), level);
    }
    return quietest;
}

// The seconds of near-silence from `power` on, `stretch` stepping alike.
template <typename Powers, typename Stretches>
double silentSeconds(Powers power, Powers end, Stretches stretch, double quiet, unsigned rate)
{
    std::size_t frames = 0;
    for (; power != end && *power < quiet; ++power, ++stretch) {
        frames += stretch->frames;
    }
    return static_cast<double>(frames) / rate;
}

// Counts the runs of at least `flatRunSamples` equal samples within one step
// of `peak`, in each channel.
void countFlatRuns(std::FILE* file, const Chunks& chunks, double peak, WaveReport& report)
{
    const unsigned channels = chunks.format.channels;
    const double step = std::ldexp(1.0, 1 - static_cast<int>(chunks.format.bitsPerSample));
    std::vector<double> value(channels, 0);
    std::vector<std::size_t> length(channels, 0);
    const auto endRun = [&](unsigned channel) {
        if (length[channel] >= flatRunSamples && std::fabs(value[channel]) >= peak - step) {
            ++report.flatRunsAtPeak;
            report.longestFlatRun = std::max(report.longestFlatRun, length[channel]);
        }
    };
    const bool read = forEachSample(file, chunks, [&](double sample, std::size_t index) {
        const unsigned channel = static_cast<unsigned>(index % channels);
        if (length[channel] > 0 && sample == value[channel]) {
            ++length[channel];
            return;
        }
        endRun(channel);
        value[channel] = sample;
        length[channel] = 1;
    });
    for (unsigned channel = 0; channel < channels; ++channel) {
        endRun(channel);
    }
    if (!read) {
        report.problem = "cannot be read";
    }
}

// Format, length and levels of the data chunk's whole frames.
void measure(std::FILE* file, const Chunks& chunks, WaveReport& report)
{
    const unsigned channels = chunks.format.channels;
    const std::size_t stretchFrames =
        std::max<std::size_t>(chunks.format.sampleRate / stretchesPerSecond, 1);
    std::vector<Stretch> stretches;
    double peak = 0;
    double sum = 0;
    double sumOfSquares = 0;
    std::size_t samples = 0;
    const bool read = forEachSample(file, chunks, [&](double value, std::size_t index) {
        const std::size_t frame = index / channels;
        if (frame / stretchFrames == stretches.size()) {
            stretches.emplace_back();
        }
        Stretch& stretch = stretches.back();
        stretch.sum += value;
        stretch.sumOfSquares += value * value;
        ++stretch.samples;
        stretch.frames += index % channels == 0 ? 1 : 0;
        peak = std::max(peak, std::fabs(value));
        sum += value;
        sumOfSquares += value * value;
        ++samples;
    });
    if (!read) {
        report.problem = "cannot be read";
        return;
    }
    report.channels = channels;
    report.bitsPerSample = chunks.format.bitsPerSample;
    report.sampleRate = chunks.format.sampleRate;
    const std::size_t frames = samples / channels;
    report.seconds = static_cast<double>(frames) / chunks.format.sampleRate;
    report.peakDbfs = decibels(peak);
    report.rmsDbfs =
        decibels(samples > 0 ? std::sqrt(sumOfSquares / static_cast<double>(samples)) : 0);
    report.dcOffset = samples > 0 ? sum / static_cast<double>(samples) : 0;

    const std::vector<double> powers = stretchPowers(stretches);
    report.voicedDbfs = gatedLevel(powers);
    if (std::isfinite(report.voicedDbfs)) {
        const double quiet = powerRatio(report.voicedDbfs + nearSilenceDb);
        report.noiseFloorDbfs = noiseFloor(stretches, powers, quiet);
        if (!report.noiseFloorDbfs) {
            report.noiseFloorDbfs = quietestSpan(stretches, stretchFrames);
            report.noiseFloorWithoutPause = report.noiseFloorDbfs.has_value();
        }
        report.leadSilenceSeconds = silentSeconds(powers.begin(), powers.end(), stretches.begin(),
                                                  quiet, report.sampleRate);
        report.tailSilenceSeconds = silentSeconds(powers.rbegin(), powers.rend(),
                                                  stretches.rbegin(), quiet, report.sampleRate);
    }
    if (peak > 0) {
        countFlatRuns(file, chunks, peak, report);
    }
}

std::string decibelText(double value)
{
    if (!std::isfinite(value)) {
        return "-inf";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "mono, 16-bit, 44100 Hz".
std::string describeFormat(const WaveReport& report)
{
    std::string channels = std::to_string(report.channels) + " channels";
    if (report.channels <= 2) {
        channels = report.channels == 1 ? "mono" : "stereo";
    }
    return channels + ", " + std::to_string(report.bitsPerSample) + "-bit, " +
           std::to_string(report.sampleRate) + " Hz";
}

// How the noise floor was measured, as "(...)" after it.
std::string floorSource(const WaveReport& report)
{
    return "(its quietest " + std::to_string(floorStretches * 1000 / stretchesPerSecond) + " ms" +
           (report.noiseFloorWithoutPause ? ", as it has no pause)" : ")");
}

}  // namespace

WaveReport checkWaveFile(const std::string& path)
{
    WaveReport report;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (file == nullptr) {
        report.problem = "missing";
        return report;
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        report.problem = "cannot be read";
        return report;
    }
    const long fileSize = std::ftell(file.get());
    if (fileSize < 0) {
        report.problem = "cannot be read";
        return report;
    }
    std::rewind(file.get());
    const Chunks chunks = readChunks(file.get(), fileSize);
    report.problem = chunks.problem;
    if (report.problem.empty()) {
        measure(file.get(), chunks, report);
    }
    return report;
}

std::string describeLevels(const WaveReport& report)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s, ", report.seconds);
    std::string floor = "no pause to measure a noise floor in";
    if (report.noiseFloorDbfs) {
        floor = "noise floor " + decibelText(*report.noiseFloorDbfs) + " dBFS" +
                (report.noiseFloorWithoutPause ? " " + floorSource(report) : "");
    }
    return text + describeFormat(report) + ", peak " + decibelText(report.peakDbfs) +
           " dBFS, RMS " + decibelText(report.rmsDbfs) + " dBFS, voiced " +
           decibelText(report.voicedDbfs) + " dBFS, " + floor;
}

std::vector<double> levelOffsets(const std::vector<double>& levelsDbfs)
{
    if (levelsDbfs.empty()) {
        return {};
    }
    std::vector<double> sorted = levelsDbfs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median =
        sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    std::vector<double> offsets;
    offsets.reserve(levelsDbfs.size());
    for (const double level : levelsDbfs) {
        offsets.push_back(level - median);
    }
    return offsets;
}

namespace {

// A peak this close to full scale has most likely been cut off there: the
// recording or its processing clipped.
constexpr double clippingPeakDbfs = -0.1;
// The peak to keep to instead: the clip maker's ceiling.
constexpr double advisedPeakDbfs = -1;
// Warns of each clip whose voiced level lies more than this many dB from
// the clips' median: a player would hear it jump out or drop away.
constexpr double levelWarningDb = 3.0;
// A menu clip shorter than this is over before it is understood; a longer
// one holds the player up.
constexpr double shortestSeconds = 0.3;
constexpr double longestSeconds = 3.0;
// Room noise above this is heard between and around the words.
constexpr double noiseFloorLimitDbfs = -50;
// A mean this far from zero (0.3 % of full scale) is a step as loud as the
// noise floor's limit wherever playback starts or stops without a fade, and
// costs as much headroom; a voice's own mean is far below it.
constexpr double dcOffsetLimitDbfs = -50;
// More near-silence than this at an end is heard as a wait.
constexpr double deadAirSeconds = 0.3;

// How to make a clip without the fault.
std::string remake(const char* what)
{
    return std::string("make the clip with ") + makeClipsCommand + ", which " + what;
}

// The format most of the usable clips share (the first one seen on a tie).
std::string commonFormat(const std::vector<WaveReport>& reports)
{
    std::vector<std::string> formats;
    for (const WaveReport& report : reports) {
        if (report.problem.empty()) {
            formats.push_back(describeFormat(report));
        }
    }
    std::string common;
    std::ptrdiff_t most = 0;
    for (const std::string& format : formats) {
        const std::ptrdiff_t count = std::count(formats.begin(), formats.end(), format);
        if (count > most) {
            most = count;
            common = format;
        }
    }
    return common;
}

std::string fixedText(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A limit as the rule sets it: "0.3", "3", "-50".
std::string limitText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// What a listener hears wrong in one clip with a voice, in the clip's own
// sound rather than against the others'. The clip index is left 0.
std::vector<ClipWarning> soundWarnings(const WaveReport& report)
{
    std::vector<ClipWarning> warnings;
    const auto warn = [&warnings](const std::string& text) { warnings.push_back({0, text}); };
    if (report.seconds < shortestSeconds || report.seconds > longestSeconds) {
        const std::string range = limitText(shortestSeconds) + " to " + limitText(longestSeconds);
        warn(fixedText(report.seconds, 2) + " s long, outside " + range + " s: say the phrase in " +
             range + " s and " + remake("trims it to the voice"));
    }
    if (report.peakDbfs >= clippingPeakDbfs) {
        warn("peak " + decibelText(report.peakDbfs) + " dBFS: it clips; keep peaks at or below " +
             limitText(advisedPeakDbfs) + " dBFS");
    }
    if (report.flatRunsAtPeak > 0) {
        warn(std::to_string(report.flatRunsAtPeak) + " flat runs of " +
             std::to_string(flatRunSamples) + " or more samples at its peak (" +
             decibelText(report.peakDbfs) + " dBFS), the longest " +
             std::to_string(report.longestFlatRun) +
             ": it was clipped; record it again with the input level lower and " +
             remake("refuses clipped takes"));
    }
    if (decibels(std::fabs(report.dcOffset)) > dcOffsetLimitDbfs) {
        warn("DC offset " + std::string(report.dcOffset >= 0 ? "+" : "") +
             fixedText(100 * report.dcOffset, 2) + " % of full scale (" +
             decibelText(decibels(std::fabs(report.dcOffset))) + " dBFS), above " +
             limitText(dcOffsetLimitDbfs) + " dBFS: " + remake("removes it"));
    }
    if (report.noiseFloorDbfs && *report.noiseFloorDbfs > noiseFloorLimitDbfs) {
        warn("noise floor " + decibelText(*report.noiseFloorDbfs) + " dBFS " + floorSource(report) +
             ", above " + limitText(noiseFloorLimitDbfs) + " dBFS: " + remake("cleans room noise"));
    }
    std::string deadAir;
    if (report.leadSilenceSeconds > deadAirSeconds) {
        deadAir = fixedText(report.leadSilenceSeconds, 2) + " s of near-silence at the start";
    }
    if (report.tailSilenceSeconds > deadAirSeconds) {
        deadAir += (deadAir.empty() ? "" : " and ") + fixedText(report.tailSilenceSeconds, 2) +
                   " s of near-silence at the end";
    }
    if (!deadAir.empty()) {
        warn(deadAir + ", more than " + limitText(deadAirSeconds) +
             " s: " + remake("trims it to the voice"));
    }
    return warnings;
}

}  // namespace

std::vector<ClipWarning> clipWarnings(const std::vector<WaveReport>& reports)
{
    const std::string common = commonFormat(reports);
    std::vector<std::size_t> measured;
    std::vector<double> levels;
    std::vector<ClipWarning> warnings;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const WaveReport& report = reports[i];
        if (!report.problem.empty()) {
            continue;
        }
        if (describeFormat(report) != common) {
            warnings.push_back(
                {i, describeFormat(report) + ", unlike the other clips (" + common + ")"});
        }
        if (!std::isfinite(report.voicedDbfs)) {
            warnings.push_back(
                {i, std::isfinite(report.rmsDbfs)
                        ? "silent: nothing above " + limitText(absoluteGateDbfs) + " dBFS"
                        : "silent"});
            continue;
        }
        for (ClipWarning& warning : soundWarnings(report)) {
            warning.clip = i;
            warnings.push_back(warning);
        }
        measured.push_back(i);
        levels.push_back(report.voicedDbfs);
    }
    const std::vector<double> offsets = levelOffsets(levels);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (std::fabs(offsets[i]) > levelWarningDb) {
            char text[80];
            std::snprintf(text, sizeof text, "voiced level %.1f dB %s than the clips' median",
                          std::fabs(offsets[i]), offsets[i] > 0 ? "louder" : "softer");
            warnings.push_back(
                {measured[i], text + (": " + remake("gives every clip one loudness"))});
        }
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ClipWarning& a, const ClipWarning& b) { return a.clip < b.clip; });
    return warnings;
}
