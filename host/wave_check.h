// modhost's check of a replacement sound file: what the game needs to play
// it. How it sounds (levels, noise, clipping, length) is for
// tools/check_clips.py.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WaveFormat {
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    std::uint32_t sampleRate = 0;

    bool operator==(const WaveFormat&) const = default;
};

// What the check learns of one file.
struct WaveReport {
    // Empty when the file is a RIFF/WAVE file whose chunks all lie within its
    // RIFF chunk and the file, with one format chunk of PCM as decoders read
    // it (plain, or WAVE_FORMAT_EXTENSIBLE with a PCM subformat; 8, 16, 24 or
    // 32 bits, all of them valid; 1 to 512 channels; a sample rate; its
    // block align and byte rate what those make) and, after it, one data
    // chunk of whole frames. Otherwise what is wrong, in a few words; for a
    // format that is not PCM, how to convert it. The fields below are set
    // only when it is empty.
    std::string problem;
    WaveFormat format;
    std::uint64_t frames = 0;
};

// Reads `count` bytes at `offset`; false when not all of them can be read.
using ReadBytes = std::function<bool(std::uint64_t offset, unsigned char* into, std::size_t count)>;

// The check of a file of `size` bytes that `read` reads. It reads the chunk
// headers and the format chunk, never the samples: a few hundred bytes of
// memory whatever the file.
WaveReport checkWave(std::uint64_t size, const ReadBytes& read);

// The check of the file at `path`, which must be a regular file: anything
// else is refused, without blocking, for what it is (missing, a folder, no
// permission to read it, a FIFO or a device).
WaveReport checkWaveFile(const std::string& path);

// "mono, 16-bit, 44100 Hz".
std::string describeFormat(const WaveFormat& format);

// A usable clip's length and format: "0.87 s, mono, 16-bit, 44100 Hz".
std::string describeClip(const WaveReport& report);

// A clip that plays, but not in the format of the rest.
struct ClipWarning {
    std::size_t clip;  // index into the reports
    std::string text;
};

// A warning for each usable clip among `reports` (those with no problem)
// whose format differs from the one most of them share, in their order.
std::vector<ClipWarning> formatWarnings(const std::vector<WaveReport>& reports);
