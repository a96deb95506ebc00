// Reading a configuration stream into a ConfigDocument, one line at a time.
#include "config_document.h"
#include "line_scan.h"

namespace {

// One line of at most 1023 bytes and its terminating NUL.
constexpr int lineBufferSize = 1024;

}  // namespace

void ConfigDocument::loadFrom(std::FILE* stream)
{
    clear();
    std::fseek(stream, 0, SEEK_SET);
    ConfigSection* current = &sectionFor("");

    char buffer[lineBufferSize];
    while (!std::feof(stream) && std::fgets(buffer, lineBufferSize, stream) != nullptr) {
        const ScannedLine line = scanChunk(buffer);

        if (line.bracketed && line.close != ScannedLine::none) {
            // A "[section]" line: the name lies between "[" and the last "]".
            current = &sectionFor(line.text.substr(1, line.close - 1));
        } else if (line.text.empty()) {
            // An empty line, a comment line, or a chunk that starts with a NUL.
        } else if (line.split != ScannedLine::none) {
            // A "key=value" line.
            current->valueFor(line.text.substr(0, line.split)) = line.text.substr(line.split + 1);
        } else {
            // A line with no "=": a key with an empty value.
            current->valueFor(line.text).clear();
        }
    }
}
