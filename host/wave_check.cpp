// Reading just enough of a RIFF/WAVE file to tell a usable PCM clip.
#include "wave_check.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr std::uint16_t pcmFormatTag = 1;
constexpr std::uint32_t pcmFormatChunkMinimum = 16;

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

std::string chunksProblem(std::FILE* file, long fileSize)
{
    unsigned char header[12];
    if (!readExactly(file, header, sizeof header) ||
        std::string(reinterpret_cast<char*>(header), 4) != "RIFF" ||
        std::string(reinterpret_cast<char*>(header) + 8, 4) != "WAVE") {
        return "not a RIFF/WAVE file";
    }
    if (littleEndian(header + 4, 4) > static_cast<std::uint32_t>(fileSize - 8)) {
        return "truncated: the RIFF header promises more bytes than the file holds";
    }

    bool pcmFormat = false;
    bool data = false;
    long offset = sizeof header;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && readExactly(file, chunk, sizeof chunk)) {
        const std::string id(reinterpret_cast<char*>(chunk), 4);
        const std::uint32_t size = littleEndian(chunk + 4, 4);
        if (size > static_cast<std::uint32_t>(fileSize - offset - 8)) {
            return "truncated: chunk \"" + id + "\" runs past the end of the file";
        }
        if (id == "fmt ") {
            unsigned char format[2];
            if (size < pcmFormatChunkMinimum || !readExactly(file, format, sizeof format)) {
                return "format chunk too short";
            }
            if (littleEndian(format, 2) != pcmFormatTag) {
                return "not PCM (format tag " + std::to_string(littleEndian(format, 2)) + ")";
            }
            pcmFormat = true;
        }
        data = data || id == "data";
        offset +=
            8 + static_cast<long>(size) + static_cast<long>(size & 1);  // chunks are word-aligned
        std::fseek(file, offset, SEEK_SET);
    }
    if (!pcmFormat) {
        return "no format chunk";
    }
    return data ? "" : "no data chunk";
}

}  // namespace

std::string waveFileProblem(const std::string& path)
{
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (file == nullptr) {
        return "missing";
    }
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return "cannot be read";
    }
    const long fileSize = std::ftell(file.get());
    std::rewind(file.get());
    return fileSize < 0 ? "cannot be read" : chunksProblem(file.get(), fileSize);
}
