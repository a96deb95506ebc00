// The byte-by-byte scan of a configuration line.
#include "line_scan.h"

#include <cstring>

namespace {

// ORDER: the bytes that have a role in a line, as the switch in scanChunk
// handles them; every other byte, 0x80 to 0xFF included, is ordinary data.
//   "\n" "\r" ";"  end the scan: the rest of the line is ignored
//   "="            the first one separates key from value; kept
//   "]"            the last one closes a section name; kept
//   "\\"           takes the next byte literally (\n and \r translated)
// "[" has a role only as a line's first byte, read off the raw chunk.
constexpr const char* roleBytes = "\n\r;=]\\";

char unescaped(char byte)
{
    switch (byte) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    default:
        return byte;
    }
}

}  // namespace

void scanChunk(const char* chunk, std::size_t length, ScannedLine& line)
{
    line.text.clear();
    // Escapes only shrink the line, so this is all it can need. (Before
    // C++20, reserve() below the capacity may shrink, so ask only to grow.)
    if (line.text.capacity() < length) {
        line.text.reserve(length);
    }
    line.bracketed = chunk[0] == '[';  // an empty chunk is just its NUL
    line.split = ScannedLine::none;
    line.close = ScannedLine::none;

    std::size_t i = 0;
    while (i < length) {
        // Ordinary bytes are copied a run at a time; the NUL after the
        // chunk ends the last run.
        const std::size_t runEnd = i + std::strcspn(chunk + i, roleBytes);
        line.text.append(chunk + i, runEnd - i);
        i = runEnd;
        if (i == length) {
            return;
        }

        const char byte = chunk[i];
        switch (byte) {
        case '\n':
        case '\r':
        case ';':
            return;
        case '=':
            if (line.split == ScannedLine::none) {
                line.split = line.text.size();
            }
            break;
        case ']':
            line.close = line.text.size();
            break;
        case '\\':
            // A backslash that ends the chunk stays a backslash.
            if (i + 1 < length) {
                line.text.push_back(unescaped(chunk[i + 1]));
                i += 2;
                continue;
            }
            break;
        }
        line.text.push_back(byte);
        ++i;
    }
}
