// modhost's pre-release check of a replacement sound file.
#pragma once

#include <string>

// Empty when `path` is a RIFF/WAVE file whose chunks all fit in it, with a
// PCM format chunk and a data chunk; otherwise what is wrong, in a few words.
std::string waveFileProblem(const std::string& path);
