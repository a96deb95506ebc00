// modhost's pre-release check of a replacement sound file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What the check learns of one file.
struct WaveReport {
    // Empty when the file is a RIFF/WAVE file whose chunks all fit in it,
    // with a PCM format chunk (plain, or WAVE_FORMAT_EXTENSIBLE with a PCM
    // subformat) of 1 to 32 bits per sample, at least one channel and a
    // sample rate, and a data chunk; otherwise what is wrong, in a few words,
    // and for a format that is not PCM how to convert it. The fields below
    // are set only when it is empty.
    std::string problem;
    unsigned channels = 0;
    unsigned bitsPerSample = 0;
    unsigned sampleRate = 0;
    double seconds = 0;
    // Sample peak and RMS over all channels, in dB below full scale (a
    // full-scale sine has an RMS of -3 dBFS); -infinity when all is silence.
    double peakDbfs = 0;
    double rmsDbfs = 0;
};

WaveReport checkWaveFile(const std::string& path);

// "0.87 s, mono, 16-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS".
std::string describeLevels(const WaveReport& report);

// For each of `rmsDbfs`, how many dB it lies above (positive) or below their
// median, which one odd clip out does not pull along.
std::vector<double> levelOffsets(const std::vector<double>& rmsDbfs);

// A clip that plays, but that a player would hear stand out from the rest.
struct ClipWarning {
    std::size_t clip;  // index into the reports
    std::string text;
};

// Warnings for the usable clips among `reports` (those with no problem): a
// format (channels, bits, rate) other than most clips', a peak that clips,
// silence, and an RMS level far from the clips' median. In the order of the
// reports, each clip's warnings in that order.
std::vector<ClipWarning> clipWarnings(const std::vector<WaveReport>& reports);
