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
    return name + container +
           ", not PCM: make 16-bit PCM clips of the recordings with "
           "tools/make-clips.sh --from RECORDINGS --out FOLDER";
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

// Peak and RMS of the data chunk's whole frames, read a block at a time.
void measure(std::FILE* file, const Chunks& chunks, WaveReport& report)
{
    const unsigned width = (chunks.format.bitsPerSample + 7) / 8;
    const std::size_t frameBytes = std::size_t{width} * chunks.format.channels;
    const std::size_t frames = chunks.dataSize / frameBytes;
    const std::size_t blockBytes =
        std::max<std::size_t>(readBlockBytes / frameBytes, 1) * frameBytes;
    std::fseek(file, chunks.dataOffset, SEEK_SET);

    std::vector<unsigned char> block(blockBytes);
    double peak = 0;
    double sumOfSquares = 0;
    for (std::size_t left = frames * frameBytes; left > 0;) {
        const std::size_t count = std::min(left, blockBytes);
        if (!readExactly(file, block.data(), count)) {
            report.problem = "cannot be read";
            return;
        }
        for (std::size_t at = 0; at < count; at += width) {
            const double value = sampleValue(block.data() + at, width);
            peak = std::max(peak, std::fabs(value));
            sumOfSquares += value * value;
        }
        left -= count;
    }
    const std::size_t samples = frames * chunks.format.channels;
    report.channels = chunks.format.channels;
    report.bitsPerSample = chunks.format.bitsPerSample;
    report.sampleRate = chunks.format.sampleRate;
    report.seconds = static_cast<double>(frames) / chunks.format.sampleRate;
    report.peakDbfs = decibels(peak);
    report.rmsDbfs =
        decibels(samples > 0 ? std::sqrt(sumOfSquares / static_cast<double>(samples)) : 0);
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
    return text + describeFormat(report) + ", peak " + decibelText(report.peakDbfs) +
           " dBFS, RMS " + decibelText(report.rmsDbfs) + " dBFS";
}

std::vector<double> levelOffsets(const std::vector<double>& rmsDbfs)
{
    if (rmsDbfs.empty()) {
        return {};
    }
    std::vector<double> sorted = rmsDbfs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    const double median =
        sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    std::vector<double> offsets;
    offsets.reserve(rmsDbfs.size());
    for (const double level : rmsDbfs) {
        offsets.push_back(level - median);
    }
    return offsets;
}

namespace {

// A peak this close to full scale has most likely been cut off there: the
// recording or its processing clipped.
constexpr double clippingPeakDbfs = -0.1;
// Warns of each clip whose RMS level lies more than this many dB from the
// clips' median: a player would hear it jump out or drop away.
constexpr double levelWarningDb = 3.0;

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
        if (!std::isfinite(report.rmsDbfs)) {
            warnings.push_back({i, "silent"});
            continue;
        }
        if (report.peakDbfs >= clippingPeakDbfs) {
            warnings.push_back({i, "peak " + decibelText(report.peakDbfs) +
                                       " dBFS: it clips; keep peaks at or below -1 dBFS"});
        }
        measured.push_back(i);
        levels.push_back(report.rmsDbfs);
    }
    const std::vector<double> offsets = levelOffsets(levels);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        if (std::fabs(offsets[i]) > levelWarningDb) {
            char text[80];
            std::snprintf(text, sizeof text, "RMS %.1f dB %s than the clips' median",
                          std::fabs(offsets[i]), offsets[i] > 0 ? "louder" : "softer");
            warnings.push_back({measured[i], text});
        }
    }
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ClipWarning& a, const ClipWarning& b) { return a.clip < b.clip; });
    return warnings;
}
