// Reading a configuration stream into a ConfigDocument, one line at a time.
#include "config_document.h"
#include "line_scan.h"

#include <cstring>

namespace {

// One line of at most 1023 bytes and its terminating NUL.
constexpr int lineBufferSize = 1024;

}  // namespace

void ConfigDocument::loadFrom(std::FILE* stream)
{
    clear();
    std::fseek(stream, 0, SEEK_SET);
    ConfigSection* current = &sectionFor(std::string());

    char buffer[lineBufferSize];
    ScannedLine line;
    std::string name;  // reused for section names and keys
    while (!std::feof(stream) && std::fgets(buffer, lineBufferSize, stream)) {
        // Bytes after a NUL read from the stream are ignored; fgets always
        // stores one, so the search is bounded by the buffer.
        const std::size_t length = static_cast<std::size_t>(
            static_cast<const char*>(std::memchr(buffer, '\0', lineBufferSize)) - buffer);
        if (length == 0) {
            continue;
        }
        scanChunk(buffer, length, line);

        if (line.bracketed && line.close != ScannedLine::none) {
            // A "[section]" line: the name lies between "[" and the last "]".
            name.assign(line.text, 1, line.close - 1);
            current = &sectionFor(name);
        } else if (line.text.empty()) {
            // An empty line or a comment line.
        } else if (line.split != ScannedLine::none) {
            // A "key=value" line.
            name.assign(line.text, 0, line.split);
            current->valueFor(name).assign(line.text, line.split + 1, std::string::npos);
        } else {
            // A line with no "=": a key with an empty value.
            current->valueFor(line.text).clear();
        }
    }
}
