// Reading a RIFF/WAVE file's chunk headers and format chunk far enough to
// tell a clip that decoders play from one that they refuse.
#include "wave_check.h"

#include "regular_file.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

constexpr std::uint32_t pcmFormatTag = 1;
constexpr std::uint32_t floatFormatTag = 3;
constexpr std::uint32_t extensibleFormatTag = 0xFFFE;
constexpr std::size_t riffHeaderBytes = 12;  // "RIFF", its size, "WAVE"
constexpr std::size_t chunkHeaderBytes = 8;  // the ID and the size of the body
constexpr std::uint64_t waveMarkBytes = 4;   // "WAVE", the first bytes that the RIFF size counts
constexpr std::size_t pcmFormatChunkMinimum = 16;
// WAVE_FORMAT_EXTENSIBLE: 22 more bytes (their count, the valid bits, the
// channel mask), ending in a subformat GUID whose first four bytes are the
// format tag and whose other twelve are these.
constexpr std::size_t extensibleFormatChunkMinimum = 40;
constexpr std::uint32_t extensionBytes = 22;
constexpr std::size_t subformatTagOffset = 24;
constexpr unsigned char subformatGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// What sox and ffmpeg read: whole bytes of 8 to 32 bits, all valid (sox
// refuses 12-bit PCM and padded samples), up to 512 channels and a sample
// rate below 2^31 Hz (ffmpeg's limits).
constexpr unsigned maxBitsPerSample = 32;
constexpr unsigned maxChannels = 512;
constexpr std::uint32_t maxSampleRate = 0x7FFFFFFF;
// What makes PCM clips from a modder's recordings.
constexpr const char* makeClipsCommand = "tools/make_clips.py --from RECORDINGS --out FOLDER";

std::uint32_t littleEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// A file's own bytes, fit to print: printable ASCII as it is but for the
// backslash and the double quote, anything else as \xHH, so that no newline,
// NUL or escape sequence of the file reaches the output.
std::string escaped(const unsigned char* bytes, std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char byte = bytes[i];
        if (byte == '\\' || byte == '"') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += static_cast<char>(byte);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return text;
}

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

// What is wrong with a format chunk of `size` bytes whose first bytes (up to
// extensibleFormatChunkMinimum) are `body`; empty when it is PCM as decoders
// read it, and then `format` holds it.
std::string formatProblem(const unsigned char* body, std::uint32_t size, WaveFormat& format)
{
    if (size < pcmFormatChunkMinimum) {
        return "format chunk too short";
    }
    const std::uint32_t tag = littleEndian(body, 2);
    const unsigned channels = littleEndian(body + 2, 2);
    const std::uint32_t sampleRate = littleEndian(body + 4, 4);
    const std::uint32_t byteRate = littleEndian(body + 8, 4);
    const unsigned blockAlign = littleEndian(body + 12, 2);
    const unsigned bits = littleEndian(body + 14, 2);
    unsigned validBits = bits;
    if (tag == extensibleFormatTag) {
        if (size < extensibleFormatChunkMinimum || littleEndian(body + 16, 2) < extensionBytes) {
            return "WAVE_FORMAT_EXTENSIBLE format chunk too short";
        }
        const unsigned char* guid = body + subformatTagOffset;
        if (!std::equal(std::begin(subformatGuidTail), std::end(subformatGuidTail), guid + 4)) {
            return "WAVE_FORMAT_EXTENSIBLE of an unknown subformat, not PCM";
        }
        if (littleEndian(guid, 4) != pcmFormatTag) {
            return notPcm(littleEndian(guid, 4), " (WAVE_FORMAT_EXTENSIBLE)");
        }
        validBits = littleEndian(body + 18, 2);
    } else if (tag != pcmFormatTag) {
        return notPcm(tag, "");
    }

    if (channels == 0) {
        return "no channels";
    }
    if (channels > maxChannels) {
        return std::to_string(channels) + " channels, more than the " +
               std::to_string(maxChannels) + " that decoders read";
    }
    if (sampleRate == 0) {
        return "no sample rate";
    }
    if (sampleRate > maxSampleRate) {
        return "sample rate " + std::to_string(sampleRate) + " Hz, more than the " +
               std::to_string(maxSampleRate) + " Hz that decoders read";
    }
    if (bits == 0 || bits % 8 != 0 || bits > maxBitsPerSample) {
        return std::to_string(bits) + "-bit samples: PCM clips hold 8, 16, 24 or 32 bits";
    }
    if (validBits != bits) {
        return std::to_string(validBits) + " valid bits in " + std::to_string(bits) +
               "-bit samples: decoders read only samples whose bits are all valid";
    }
    const std::uint64_t frameBytes = std::uint64_t{channels} * (bits / 8);
    if (blockAlign != frameBytes) {
        return "block align " + std::to_string(blockAlign) + ", not " + std::to_string(frameBytes) +
               ": the bytes of a frame of " + std::to_string(channels) +
               (channels == 1 ? " channel" : " channels") + " of " + std::to_string(bits) + " bits";
    }
    const std::uint64_t bytesPerSecond = frameBytes * sampleRate;
    if (byteRate != bytesPerSecond) {
        return "byte rate " + std::to_string(byteRate) + ", not " + std::to_string(bytesPerSecond) +
               ": the sample rate times the block align";
    }
    format = {channels, bits, sampleRate};
    return "";
}

std::string quotedId(const unsigned char* header)
{
    return "chunk \"" + escaped(header, 4) + "\"";
}

}  // namespace

WaveReport checkWave(std::uint64_t size, const ReadBytes& read)
{
    WaveReport report;
    unsigned char header[riffHeaderBytes];
    if (size < riffHeaderBytes || !read(0, header, sizeof header)) {
        report.problem = size < riffHeaderBytes ? "not a RIFF/WAVE file" : "cannot be read";
        return report;
    }
    if (!std::equal(header, header + 4, "RIFF") || !std::equal(header + 8, header + 12, "WAVE")) {
        report.problem = "not a RIFF/WAVE file";
        return report;
    }
    // The chunks lie in the RIFF chunk; bytes after it are no part of the
    // file's sound. 64-bit offsets: no sum of 32-bit sizes overflows.
    const std::uint64_t riffSize = littleEndian(header + 4, 4);
    const std::uint64_t riffEnd = chunkHeaderBytes + riffSize;
    if (riffSize < waveMarkBytes) {
        report.problem = "RIFF size " + std::to_string(riffSize) + ", less than the " +
                         std::to_string(waveMarkBytes) + " bytes of its WAVE mark";
        return report;
    }
    if (riffEnd > size) {
        report.problem = "truncated: the RIFF header promises more bytes than the file holds";
        return report;
    }

    bool formatSeen = false;
    bool dataSeen = false;
    WaveFormat format;
    std::uint64_t dataBytes = 0;
    for (std::uint64_t offset = riffHeaderBytes; offset + chunkHeaderBytes <= riffEnd;) {
        unsigned char chunk[chunkHeaderBytes];
        if (!read(offset, chunk, sizeof chunk)) {
            report.problem = "cannot be read";
            return report;
        }
        const std::uint64_t bodySize = littleEndian(chunk + 4, 4);
        const std::uint64_t bodyEnd = offset + chunkHeaderBytes + bodySize;
        // Past the RIFF chunk is also past the file's end when the RIFF
        // size is the file's: one message for both, whatever follows.
        if (bodyEnd > riffEnd) {
            report.problem = quotedId(chunk) + " claims " + std::to_string(bodySize) +
                             " bytes, more than the RIFF chunk holds";
            return report;
        }
        const bool isFormat = std::equal(chunk, chunk + 4, "fmt ");
        const bool isData = std::equal(chunk, chunk + 4, "data");
        if (isFormat && formatSeen) {
            // Decoders take the first; a reader that took the last would
            // play the samples in another format.
            report.problem = "a second format chunk";
            return report;
        }
        if (isFormat) {
            unsigned char body[extensibleFormatChunkMinimum] = {};
            const std::size_t bodyBytes =
                static_cast<std::size_t>(std::min<std::uint64_t>(bodySize, sizeof body));
            if (!read(offset + chunkHeaderBytes, body, bodyBytes)) {
                report.problem = "cannot be read";
                return report;
            }
            report.problem = formatProblem(body, static_cast<std::uint32_t>(bodySize), format);
            if (!report.problem.empty()) {
                return report;
            }
            formatSeen = true;
        }
        if (isData && !formatSeen) {
            // sox finds no data chunk after the format chunk.
            report.problem = "data chunk before the format chunk";
            return report;
        }
        if (isData && dataSeen) {
            report.problem = "a second data chunk";
            return report;
        }
        if (isData) {
            dataSeen = true;
            dataBytes = bodySize;
        }
        offset = bodyEnd + (bodySize & 1);  // chunks are word-aligned
    }
    if (!formatSeen) {
        report.problem = "no format chunk";
        return report;
    }
    if (!dataSeen) {
        report.problem = "no data chunk";
        return report;
    }
    const std::uint64_t frameBytes = std::uint64_t{format.channels} * (format.bitsPerSample / 8);
    if (dataBytes % frameBytes != 0) {
        report.problem = "data chunk of " + std::to_string(dataBytes) +
                         " bytes, not a whole number of " + std::to_string(frameBytes) +
                         "-byte frames";
        return report;
    }
    report.format = format;
    report.frames = dataBytes / frameBytes;
    return report;
}

WaveReport checkWaveFile(const std::string& path)
{
    const RegularFile file(path);
    if (file.problem() != FileProblem::none) {
        WaveReport report;
        report.problem = describeFileProblem(file.problem());
        return report;
    }
    return checkWave(file.size(),
                     [&file](std::uint64_t offset, unsigned char* into, std::size_t count) {
                         return file.readAt(offset, into, count);
                     });
}

std::string describeFormat(const WaveFormat& format)
{
    std::string channels = std::to_string(format.channels) + " channels";
    if (format.channels <= 2) {
        channels = format.channels == 1 ? "mono" : "stereo";
    }
    return channels + ", " + std::to_string(format.bitsPerSample) + "-bit, " +
           std::to_string(format.sampleRate) + " Hz";
}

std::string describeClip(const WaveReport& report)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s, ",
                  static_cast<double>(report.frames) / report.format.sampleRate);
    return seconds + describeFormat(report.format);
}

std::vector<ClipWarning> formatWarnings(const std::vector<WaveReport>& reports)
{
    // The format most of the usable clips share, the first one seen on a tie.
    std::vector<WaveFormat> formats;
    for (const WaveReport& report : reports) {
        if (report.problem.empty()) {
            formats.push_back(report.format);
        }
    }
    WaveFormat common;
    std::ptrdiff_t most = 0;
    for (const WaveFormat& format : formats) {
        const std::ptrdiff_t count = std::count(formats.begin(), formats.end(), format);
        if (count > most) {
            most = count;
            common = format;
        }
    }
    std::vector<ClipWarning> warnings;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].problem.empty() && !(reports[i].format == common)) {
            warnings.push_back({i, describeFormat(reports[i].format) +
                                       ", unlike the other clips (" + describeFormat(common) +
                                       ")"});
        }
    }
    return warnings;
}
