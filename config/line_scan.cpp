// The byte-by-byte scan of a configuration line, driven by a table of roles.
#include "line_scan.h"

#include <array>

namespace {

enum class ByteRole : unsigned char {
    Ordinary,  // appended as it is
    EndsScan,  // the rest of the line is ignored
    Splits,    // the first one separates key from value; appended
    Closes,    // the last one closes a section name; appended
    Escapes,   // the next byte is taken literally (\n and \r translated)
};

// ORDER: indexed by byte value. Bytes 0x80 to 0xFF are ordinary. "[" is
// ordinary too: it matters only as a line's first byte, which the scan reads
// off the raw chunk before it starts.
constexpr std::array<ByteRole, 256> makeByteRoles()
{
    std::array<ByteRole, 256> roles{};
    roles['\n'] = ByteRole::EndsScan;
    roles['\r'] = ByteRole::EndsScan;
    roles[';'] = ByteRole::EndsScan;
    roles['='] = ByteRole::Splits;
    roles[']'] = ByteRole::Closes;
    roles['\\'] = ByteRole::Escapes;
    return roles;
}

constexpr std::array<ByteRole, 256> byteRoles = makeByteRoles();

ByteRole roleOf(char byte)
{
    return byteRoles[static_cast<unsigned char>(byte)];
}

char unescaped(char byte)
{
    switch (byte) {
    case 'n': return '\n';
    case 'r': return '\r';
    default: return byte;
    }
}

}  // namespace

void scanChunk(const char* chunk, std::size_t length, ScannedLine& line)
{
    line.text.clear();
    line.text.reserve(length);  // escapes only shrink the line
    line.bracketed = length > 0 && chunk[0] == '[';
    line.split = ScannedLine::none;
    line.close = ScannedLine::none;

    std::size_t i = 0;
    while (i < length) {
        // Ordinary bytes are copied a run at a time.
        std::size_t runEnd = i;
        while (runEnd < length && roleOf(chunk[runEnd]) == ByteRole::Ordinary) {
            ++runEnd;
        }
        line.text.append(chunk + i, runEnd - i);
        i = runEnd;
        if (i == length) {
            return;
        }

        const char byte = chunk[i];
        switch (roleOf(byte)) {
        case ByteRole::EndsScan:
            return;
        case ByteRole::Splits:
            if (line.split == ScannedLine::none) {
                line.split = line.text.size();
            }
            break;
        case ByteRole::Closes:
            line.close = line.text.size();
            break;
        case ByteRole::Escapes:
            // A backslash that ends the chunk stays a backslash.
            if (i + 1 < length) {
                line.text.push_back(unescaped(chunk[i + 1]));
                i += 2;
                continue;
            }
            break;
        case ByteRole::Ordinary:
            break;
        }
        line.text.push_back(byte);
        ++i;
    }
}
