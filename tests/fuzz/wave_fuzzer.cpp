// Fuzzes modhost's WAV reader with arbitrary bytes. Beyond not crashing, it
// must read only bytes that the file holds, within its RIFF chunk once it
// has that chunk's size; print nothing of the file but printable ASCII;
// pass only clips within the limits it promises; give the same verdict with
// bytes added after the RIFF chunk; never pass a file cut short of it; and
// name a read that fails as such.
#include "wave_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t riffHeaderBytes = 12;
// The smallest file that passes: the RIFF header, a 16-byte format chunk
// and a data chunk's header.
constexpr std::uint64_t smallestClipBytes = riffHeaderBytes + 8 + 16 + 8;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "property violated: %s\n", what);
        std::abort();
    }
}

std::uint64_t littleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 4; i-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The check of `bytes`, each read held to the file and, past the RIFF
// header, to `riffEnd`.
WaveReport check(const std::string& bytes, std::uint64_t riffEnd)
{
    return checkWave(bytes.size(),
                     [&](std::uint64_t offset, unsigned char* into, std::size_t count) {
                         require(offset <= bytes.size() && count <= bytes.size() - offset,
                                 "reads only bytes the file holds");
                         require(offset < riffHeaderBytes || offset + count <= riffEnd,
                                 "reads only within the RIFF chunk");
                         std::copy_n(bytes.data() + offset, count, into);
                         return true;
                     });
}

bool sameReport(const WaveReport& a, const WaveReport& b)
{
    return a.problem == b.problem && a.format == b.format && a.frames == b.frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool riffHeader = size >= riffHeaderBytes;
    const std::uint64_t riffEnd = riffHeader ? 8 + littleEndian32(bytes, 4) : 0;
    const WaveReport report = check(bytes, riffEnd);

    require(std::all_of(report.problem.begin(), report.problem.end(),
                        [](char c) { return c >= 0x20 && c < 0x7F; }),
            "the problem is printable ASCII");
    if (report.problem.empty()) {
        const WaveFormat& format = report.format;
        require(format.channels >= 1 && format.channels <= 512, "1 to 512 channels");
        require(format.bitsPerSample % 8 == 0 && format.bitsPerSample >= 8 &&
                    format.bitsPerSample <= 32,
                "8, 16, 24 or 32 bits");
        require(format.sampleRate >= 1 && format.sampleRate <= 0x7FFFFFFF, "a sample rate");
        const std::uint64_t frameBytes = std::uint64_t{format.channels} * format.bitsPerSample / 8;
        require(smallestClipBytes + report.frames * frameBytes <= riffEnd && riffEnd <= size,
                "the samples lie in the RIFF chunk");
        require(!describeClip(report).empty(), "a description");
    }

    if (riffHeader && riffEnd <= size) {
        // What follows the RIFF chunk is no part of it.
        const std::string longer = bytes + std::string("RIFF\x04\0\0\0WAVEdata", 16);
        require(sameReport(check(longer, riffEnd), report), "bytes after the RIFF chunk ignored");
    }
    if (report.problem.empty() && riffEnd == size) {
        const std::string shorter = bytes.substr(0, size - 1);
        require(!check(shorter, riffEnd).problem.empty(), "a file cut short does not pass");
    }
    // Reads of the second half fail: the reader says so, unless it needed
    // none of those bytes.
    const WaveReport failing =
        checkWave(size, [&](std::uint64_t offset, unsigned char* into, std::size_t count) {
            if (offset + count > size / 2) {
                return false;
            }
            std::copy_n(bytes.data() + offset, count, into);
            return true;
        });
    require(failing.problem == "cannot be read" || sameReport(failing, report),
            "a failed read is named as one");
    return 0;
}
