// Scanning of one line of configuration text into its processed bytes.
#pragma once

#include <cstddef>
#include <string>

// One scanned line: the bytes that remain once escapes are resolved and the
// line's end or comment is cut off, and where its markers stand within them.
struct ScannedLine {
    static constexpr std::size_t none = std::string::npos;

    std::string text;
    bool bracketed = false;    // the raw line's first byte is "["
    std::size_t split = none;  // length of `text` at the first unescaped "="
    std::size_t close = none;  // length of `text` at the last unescaped "]"
};

// Scans the `length` bytes of `chunk`, which hold no NUL and are followed by
// one, into `line`, replacing what it held but keeping its storage, so that a
// reused line allocates only when a longer chunk comes.
void scanChunk(const char* chunk, std::size_t length, ScannedLine& line);
