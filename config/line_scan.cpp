// The scan of a configuration line, in place in its buffer.
#include "line_scan.h"

#include <cstring>

namespace {

// ORDER: the bytes that have a role in a line, as the switch in scanChunk
// handles them; every other byte, 0x80 to 0xFF included, is ordinary data.
//   "\n" "\r" ";"  end the scan: the rest of the line is ignored
//   "="            the first one separates key from value; kept
//   "]"            the last one closes a section name; kept
//   "\\"           takes the next byte literally (\n and \r translated)
// The chunk's NUL, which strcspn stops at too, ends the scan as well.
// "[" has a role only as a line's first byte, read off the raw chunk.
constexpr const char* roleBytes = "\n\r;=]\\";

// The same bytes and the NUL as a table, indexed by byte value.
struct RoleTable {
    bool hasRole[256] = {};
    constexpr RoleTable()
    {
        hasRole[0] = true;
        for (const char* byte = roleBytes; *byte != '\0'; ++byte) {
            hasRole[static_cast<unsigned char>(*byte)] = true;
        }
    }
};
constexpr RoleTable roles;

// Runs up to this long are walked byte by byte: most keys and values are
// short, and for them a call to strcspn costs more than the walk.
constexpr std::size_t walkedRun = 32;

// The length of the run of ordinary bytes at `in`, which ends at a byte
// with a role or at the NUL.
std::size_t ordinaryRun(const char* in)
{
    for (std::size_t run = 0; run < walkedRun; ++run) {
        if (roles.hasRole[static_cast<unsigned char>(in[run])]) {
            return run;
        }
    }
    return walkedRun + std::strcspn(in + walkedRun, roleBytes);
}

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

ScannedLine scanChunk(char* chunk)
{
    ScannedLine line;
    line.bracketed = chunk[0] == '[';
    const char* in = chunk;  // the next byte to read
    char* out = chunk;       // the end of the processed bytes, never past `in`
    for (;;) {
        // Ordinary bytes are taken a run at a time; the chunk's NUL ends
        // the last run. Before the first escape a run is already in place.
        const std::size_t run = ordinaryRun(in);
        if (out != in) {
            std::memmove(out, in, run);
        }
        out += run;
        in += run;

        const char byte = *in;
        switch (byte) {
        case '\0':
        case '\n':
        case '\r':
        case ';':
            line.text = std::string_view(chunk, static_cast<std::size_t>(out - chunk));
            return line;
        case '=':
            if (line.split == ScannedLine::none) {
                line.split = static_cast<std::size_t>(out - chunk);
            }
            break;
        case ']':
            line.close = static_cast<std::size_t>(out - chunk);
            break;
        case '\\':
            // A backslash that ends the chunk stays a backslash.
            if (in[1] != '\0') {
                *out++ = unescaped(in[1]);
                in += 2;
                continue;
            }
            break;
        }
        *out++ = byte;
        ++in;
    }
}
