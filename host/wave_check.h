// modhost's pre-release check of a replacement sound file.
#pragma once

#include <cstddef>
#include <optional>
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
    // The level of the voiced part, gated as loudness meters gate (400 ms
    // blocks, 75 % overlap, left out below -70 dBFS and then below 10 dB
    // under the mean of the rest), unweighted and with the DC offset taken
    // out, so that dead air does not read as softer nor DC as louder;
    // -infinity when no block passes.
    double voicedDbfs = 0;
    // The RMS of the quietest 50 ms of steady sound well below the voice
    // (room tone between or around the words). When the clip has no such
    // pause, as under loud noise, the RMS of its quietest 50 ms apart from
    // the first and last 50 ms, voice and noise together, and
    // `noiseFloorWithoutPause` is set. None when the clip is too short even
    // for that.
    std::optional<double> noiseFloorDbfs;
    bool noiseFloorWithoutPause = false;
    // The mean sample value, as a fraction of full scale.
    double dcOffset = 0;
    // Near-silence (well below the voiced level) at the start and the end.
    double leadSilenceSeconds = 0;
    double tailSilenceSeconds = 0;
    // Runs of equal consecutive samples at the clip's own peak long enough
    // to be a flat top, and the longest of them in samples.
    std::size_t flatRunsAtPeak = 0;
    std::size_t longestFlatRun = 0;
};

WaveReport checkWaveFile(const std::string& path);

// "0.87 s, mono, 16-bit, 44100 Hz, peak -1.1 dBFS, RMS -16.7 dBFS, voiced
// -16.4 dBFS, noise floor -66.5 dBFS".
std::string describeLevels(const WaveReport& report);

// For each of `levelsDbfs` (the clips' voiced levels), how many dB it lies
// above (positive) or below their median, which one odd clip out does not
// pull along.
std::vector<double> levelOffsets(const std::vector<double>& levelsDbfs);

// A clip that plays, but that a player would hear stand out from the rest.
struct ClipWarning {
    std::size_t clip;  // index into the reports
    std::string text;
};

// Warnings for the usable clips among `reports` (those with no problem): a
// format (channels, bits, rate) other than most clips', silence, a length
// outside 0.3 to 3 s, a peak that clips, flat tops at the clip's peak, a DC
// offset, a noise floor above -50 dBFS, dead air at either end, and a voiced
// level far from the clips' median. In the order of the reports, each
// clip's warnings in that order.
std::vector<ClipWarning> clipWarnings(const std::vector<WaveReport>& reports);
