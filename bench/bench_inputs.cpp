// Generated configuration files for the config reader's benchmark.
#include "bench_inputs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>

namespace {

// Generates the benchmark's input files by streaming pieces of text to disk. Each input is a
// callback that fills one piece for a running index, and writeInput calls it, writes the piece and
// tracks the longest line. writeBenchInputs runs the generators in turn and returns a record per
// file, whose name the benchmark later uses to pick inputs for its bounds. The folder must already
// exist, since fopen creates no directories.
constexpr std::size_t megabyte = 1 << 20;

// Writes lines from `nextLine` until the file holds at least `target` bytes
// or `nextLine` returns false.
BenchInput writeInput(const std::string& folder, const std::string& name, std::size_t target,
                      const std::function<bool(std::size_t, std::string&)>& nextLine)
{
    const std::string path = folder + "/" + name + ".ini";
    // Binary mode keeps each "\n" a single byte on every platform, so the counted bytes match the
    // file.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    std::size_t written = 0;
    // Excludes the newline, so a longest line of 198 still fits inih's 200 bytes and 199 does not.
    std::size_t longestLine = 0;
    std::size_t lineLength = 0;  // of the line still open at the end of the last piece
    std::string piece;
    for (std::size_t index = 0; written < target; ++index) {
        piece.clear();
        // A piece filled by the call that returns false is dropped, not written.
        if (!nextLine(index, piece)) {
            break;
        }
        written += std::fwrite(piece.data(), 1, piece.size(), file);
        // A piece may hold several newlines or none. "ab\ncd" closes a line of 2 and leaves 2 in
        // lineLength, which the next piece continues.
        for (std::size_t start = 0;;) {
            const std::size_t newline = piece.find('\n', start);
            lineLength += (newline == std::string::npos ? piece.size() : newline) - start;
            longestLine = std::max(longestLine, lineLength);
            if (newline == std::string::npos) {
                break;
            }
            lineLength = 0;
            start = newline + 1;
        }
    }
    std::fclose(file);
    // inih reads a line, its newline and a NUL into 200 bytes.
    return {name, path, written, longestLine + 2 <= inihLineLimit};
}

// One line of `megabytes` MB of "v": every 1023-byte chunk is the same key.
BenchInput singleLine(const std::string& folder, std::size_t megabytes)
{
    const std::string block(megabyte, 'v');
    // The 3 extra bytes are "k=" and the final newline. For 1 MB the pieces are "k=", one block
    // and "\n", which reach the target exactly.
    return writeInput(folder, std::string(singleLinePrefix) + std::to_string(megabytes) + "mb",
                      megabytes * megabyte + 3, [&](std::size_t index, std::string& line) {
                          line = index == 0 ? "k=" : index <= megabytes ? block : "\n";
                          return index <= megabytes + 1;
                      });
}

// One line of 100 MB of random letters, with no "=": every chunk is a new key.
BenchInput randomLine(const std::string& folder)
{
    constexpr std::size_t megabytes = 100;
    // The fixed seed gives the same letters on every run, so results stay comparable.
    std::mt19937_64 random(20261221);
    std::string block(megabyte, ' ');
    return writeInput(folder, "random_line_100mb", megabytes * megabyte + 1,
                      [&](std::size_t index, std::string& line) {
                          if (index == megabytes) {
                              line = "\n";
                              return true;
                          }
                          // Eight letters from each draw: fast, and random enough.
                          for (std::size_t at = 0; at < block.size(); at += 8) {
                              std::uint64_t bits = random();
                              for (std::size_t byte = at; byte < at + 8; ++byte, bits >>= 8) {
                                  // The lowest byte of the draw picks the letter: 27 % 26 is 1,
                                  // giving 'b'.
                                  block[byte] = static_cast<char>('a' + (bits & 0xFF) % 26);
                              }
                          }
                          line = block;
                          return index < megabytes;
                      });
}

}  // namespace

std::vector<BenchInput> writeBenchInputs(const std::string& folder)
{
    std::vector<BenchInput> inputs;
    inputs.push_back(writeInput(folder, std::string(mixedInput), 20 * megabyte,
                                [](std::size_t index, std::string& line) {
                                    // Groups of 24 pieces: a section header at 0, comments at 6,
                                    // 12 and 18, and 20 keys. Index 25 gives "Key1=value 25 of
                                    // this key ; note" in section 1.
                                    const std::size_t key = index % 24;
                                    if (key == 0) {
                                        line = "\n; section " + std::to_string(index / 24) +
                                               "\n[Section " + std::to_string(index / 24) + "]\n";
                                    } else if (key % 6 == 0) {
                                        line = "; a comment line about the next keys\n";
                                    } else {
                                        line = "Key" + std::to_string(key) + "=value " +
                                               std::to_string(index) + " of this key ; note\n";
                                    }
                                    return true;
                                }));
    // SIZE_MAX is out of reach, so the callback's count ends this file.
    inputs.push_back(writeInput(folder, std::string(distinctSectionsInput), SIZE_MAX,
                                [](std::size_t index, std::string& line) {
                                    line = "[section" + std::to_string(index) +
                                           "]\nkey=" + std::to_string(index) + "\n";
                                    return index < 100000;
                                }));
    inputs.push_back(writeInput(
        folder, "long_lines_3000b", 20 * megabyte, [](std::size_t index, std::string& line) {
            line = "k" + std::to_string(index % 1000) + "=";
            // The prefix is at most 5 characters ("k999="), so the subtraction cannot wrap.
            // loadFrom reads such a line in three chunks; the last two have no "=" and become keys
            // with empty values.
            line.append(2997 - line.size(), static_cast<char>('a' + index % 26));
            line += "\n";
            return true;
        }));
    // Keep the sizes ascending: the benchmark's growth bound takes the first single-line input as
    // the shortest and the last as the longest.
    for (const std::size_t megabytes : {1, 10, 100}) {
        inputs.push_back(singleLine(folder, megabytes));
    }
    inputs.push_back(randomLine(folder));
    return inputs;
}
