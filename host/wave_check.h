// modhost's pre-release check of a replacement sound file.
#pragma once

#include <string>
#include <vector>

// What the check learns of one file.
struct WaveReport {
    // Empty when the file is a RIFF/WAVE file whose chunks all fit in it,
    // with a PCM format chunk of 1 to 32 bits per sample, at least one
    // channel and a sample rate, and a data chunk; otherwise what is wrong,
    // in a few words. The fields below are set only when it is empty.
    std::string problem;
    unsigned sampleRate = 0;
    double seconds = 0;
    // Sample peak and RMS over all channels, in dB below full scale (a
    // full-scale sine has an RMS of -3 dBFS); -infinity when all is silence.
    double peakDbfs = 0;
    double rmsDbfs = 0;
};

WaveReport checkWaveFile(const std::string& path);

// "0.87 s, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS".
std::string describeLevels(const WaveReport& report);

// For each of `rmsDbfs`, how many dB it lies above (positive) or below their
// median, which one odd clip out does not pull along.
std::vector<double> levelOffsets(const std::vector<double>& rmsDbfs);
