// The scan of one chunk of configuration text, as fgets reads it: a whole
// line, or a piece of at most 1023 bytes of a longer one.
#pragma once

#include <cstddef>
#include <string_view>

// One scanned chunk: the bytes that remain once escapes are resolved and the
// chunk's end (newline, carriage return or NUL) or comment is cut off, and
// where its markers stand within them.
struct ScannedChunk {
    static constexpr std::size_t none = std::string_view::npos;

    std::string_view text;     // the start of the chunk, rewritten in place
    bool bracketed = false;    // the raw chunk's first byte is "["
    std::size_t split = none;  // length of `text` at the first unescaped "="
    std::size_t close = none;  // length of `text` at the last unescaped "]"
};

// Scans `chunk`, a NUL-terminated string as fgets stores it (its bytes are
// those before the NUL), in place: escapes only shrink a chunk, so the
// processed bytes are written over the chunk's start, and the result views
// them there. Nothing is allocated.
ScannedChunk scanChunk(char* chunk);
