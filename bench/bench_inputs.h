// Generated configuration files for the config reader's benchmark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Debian's inih reads at most this many bytes of a line, its newline and
// NUL included, and cuts longer lines.
constexpr std::size_t inihLineLimit = 200;

// The inputs that the reader's bounds are measured on, by name.
constexpr std::string_view mixedInput = "sections_keys_comments_20mb";
constexpr std::string_view distinctSectionsInput = "distinct_sections_100k";
// The lines of one letter, 1 to 100 MB.
constexpr std::string_view singleLinePrefix = "single_line_";

struct BenchInput {
    std::string name;
    std::string path;
    std::size_t bytes;
    bool linesFitInih;  // every line, with its newline, fits inih's limit
};

// Writes the benchmark's inputs into `folder`, streaming, so that making
// them takes little memory: many sections, keys and comments (20 MB);
// 100,000 distinct sections; lines of 3,000 bytes; one line of 1, 10 and
// 100 MB of one letter; and one line of 100 MB of random letters.
std::vector<BenchInput> writeBenchInputs(const std::string& folder);
