// Reading a configuration stream into a ConfigDocument, one line at a time.
#include "config_document.h"
#include "line_scan.h"

namespace {

// One line of at most 1023 bytes and its terminating NUL.
constexpr int lineBufferSize = 1024;

// Replaces `stored` with `bytes`. A value that outgrows its string gets a
// new one of its exact size: growing in place may round the capacity up to
// twice the old one, and every byte of it would stay in the arena.
void storeValue(std::pmr::string& stored, std::string_view bytes)
{
    if (bytes.size() <= stored.capacity()) {
        stored.assign(bytes);
    } else {
        stored = std::pmr::string(bytes, stored.get_allocator());
    }
}

}  // namespace

void ConfigDocument::loadFrom(std::FILE* stream)
{
    clear();
    std::fseek(stream, 0, SEEK_SET);
    ConfigSection* current = &sectionFor("");

    char buffer[lineBufferSize];
    while (!std::feof(stream) && std::fgets(buffer, lineBufferSize, stream)) {
        // fgets always stores a NUL; bytes after the first one are ignored.
        if (buffer[0] == '\0') {
            continue;
        }
        const ScannedLine line = scanChunk(buffer);

        if (line.bracketed && line.close != ScannedLine::none) {
            // A "[section]" line: the name lies between "[" and the last "]".
            current = &sectionFor(line.text.substr(1, line.close - 1));
        } else if (line.text.empty()) {
            // An empty line or a comment line.
        } else if (line.split != ScannedLine::none) {
            // A "key=value" line.
            storeValue(current->valueFor(line.text.substr(0, line.split)),
                       line.text.substr(line.split + 1));
        } else {
            // A line with no "=": a key with an empty value.
            current->valueFor(line.text).clear();
        }
    }
}
