// The configuration document: finding and creating its sections, and loading
// it from a stream, one chunk at a time.
#include "config_document.h"
#include "chunk_scan.h"

namespace {

// One chunk of at most 1023 bytes and its terminating NUL, as fgets stores it.
constexpr int chunkBufferSize = 1024;

}  // namespace

void ConfigDocument::clear()
{
    sections_.clear();
}

const ConfigSection* ConfigDocument::findSection(std::string_view name) const
{
    const auto found = sections_.find(name);
    return found == sections_.end() ? nullptr : &found->second;
}

ConfigSection& ConfigDocument::sectionFor(std::string_view name)
{
    // One hash and one probe, whether the name is new or not. The name is copied
    // first, which allocates only when it is longer than a short string's
    // buffer: most names are new, and most are short.
    return sections_.try_emplace(std::string(name)).first->second;
}

void ConfigDocument::loadFrom(std::FILE* stream)
{
    clear();
    std::fseek(stream, 0, SEEK_SET);
    ConfigSection* current = &sectionFor("");

    char buffer[chunkBufferSize];
    while (!std::feof(stream) && std::fgets(buffer, chunkBufferSize, stream) != nullptr) {
        const ScannedChunk chunk = scanChunk(buffer);

        if (chunk.bracketed && chunk.close != ScannedChunk::none) {
            // A "[section]" header: the name lies between "[" and the last "]".
            current = &sectionFor(chunk.text.substr(1, chunk.close - 1));
        } else if (chunk.text.empty()) {
            // An empty line, a comment, or a chunk that starts with a NUL.
        } else if (chunk.split != ScannedChunk::none) {
            // A "key=value" entry.
            current->valueFor(chunk.text.substr(0, chunk.split)) =
                chunk.text.substr(chunk.split + 1);
        } else {
            // Text with no "=": a key with an empty value.
            current->valueFor(chunk.text).clear();
        }
    }
}
