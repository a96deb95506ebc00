// The scan of a chunk of configuration text, in place in its buffer.
#include "chunk_scan.h"

namespace {

// The bytes that have a role in a chunk, indexed by byte value; every other
// byte, 0x80 to 0xFF included, is data. The switch below says what each does.
struct RoleTable {
    bool hasRole[256] = {};
    constexpr RoleTable()
    {
        for (const unsigned char byte : {'\0', '\n', '\r', ';', '=', ']', '\\'}) {
            hasRole[byte] = true;
        }
    }
};
constexpr RoleTable roles;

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

ScannedChunk scanChunk(char* chunk)
{
    // Kept in locals while the scan writes through `out`: a write through a
    // char pointer may alias any object, the result's members included.
    const bool bracketed = chunk[0] == '[';  // read before the scan rewrites it
    std::size_t split = ScannedChunk::none;
    std::size_t close = ScannedChunk::none;
    const char* in = chunk;  // the next byte to read
    char* out = chunk;       // the end of the processed bytes, never past `in`
    for (;; ++in) {
        char byte = *in;
        if (!roles.hasRole[static_cast<unsigned char>(byte)]) {
            *out++ = byte;
            continue;
        }
        // "[" has a role only as the raw chunk's first byte, read above.
        switch (byte) {
        case '\0':  // the end of the chunk, as fgets stores it
        case '\n':
        case '\r':
        case ';':  // a comment: the rest of the chunk is ignored
            return {std::string_view(chunk, static_cast<std::size_t>(out - chunk)), bracketed,
                    split, close};
        case '=':  // the first one separates the key from the value
            if (split == ScannedChunk::none) {
                split = static_cast<std::size_t>(out - chunk);
            }
            break;
        case ']':  // the last one closes a section name
            close = static_cast<std::size_t>(out - chunk);
            break;
        default:  // the backslash, the one byte with a role left: it takes the
                  // next byte as data, and stays when it ends the chunk
            if (in[1] != '\0') {
                byte = unescaped(*++in);
            }
            break;
        }
        *out++ = byte;
    }
}
